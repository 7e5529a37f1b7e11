// Drives the parsers' input buffer with a byte-coded list of pushes (some read into its write
// area first), consumes, erasures and mark queries, and checks every result against a plain
// model: the unread bytes, and the marks each query returns.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "parsers/framework/media_time.h"
#include "parsers/framework/shifted_buffer.h"

namespace {

// The position counts the consumed bytes plus the unread ones before the mark. Erased bytes do not
// count, so an erasure lowers the positions behind it.
struct ModelMark {
  uint64_t position;
  int64_t start;
};

// Reads past the end give 0, so a step cut short still runs with defined values. Every step reads
// at least one byte, which ends the loop.
class Input {
 public:
  Input(const uint8_t* data, size_t size) : data(data), size(size) {}
  bool Empty() const { return at >= size; }
  uint32_t Next() { return at < size ? data[at++] : 0; }
  uint32_t Next16() { return Next() << 8 | Next(); }

 private:
  const uint8_t* data;
  size_t size;
  size_t at = 0;
};

// Aborts instead of using assert, so that the checks also hold in builds with NDEBUG.
void Check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Input in(data, size);
  mux_mp4_CShiftedBuffer buffer;
  // Four pushes of the largest size, 0x10000 bytes, fill this exactly, so refused pushes are
  // within easy reach.
  buffer.SetInputLimit(0x40000);
  std::vector<uint8_t> bytes;  // unread bytes of the model
  std::vector<ModelMark> marks;
  uint64_t consumed = 0;
  std::vector<uint8_t> piece(0x10000);
  for (int64_t step = 0; !in.Empty(); ++step) {
    switch (in.Next() % 4) {
      case 0: {  // push
        // The factor 0 makes empty pushes, and 2 reaches sizes beyond the piece, which are capped
        // below.
        const uint32_t n = in.Next16() * (in.Next() % 3);
        for (uint32_t i = 0; i < n && i < piece.size(); ++i) piece[i] = static_cast<uint8_t>(step + i);
        const uint32_t pushed = n < piece.size() ? n : static_cast<uint32_t>(piece.size());
        const uint32_t flags = in.Next();
        const int64_t start = flags % 2 ? step : kMissingTime;
        // Some pushes are read into the write area first, as a file reader does.
        const uint8_t* source = piece.data();
        if (flags & 2) {
          uint8_t* area = buffer.WriteArea(pushed);
          if (area) std::copy(piece.begin(), piece.begin() + pushed, area);
          source = area ? area : source;
        }
        const int32_t status = buffer.Push(source, pushed, start, kMissingTime);
        Check(status == 0 || status == -29);
        // Refusal is expected exactly when the unread bytes and the push together exceed the
        // limit; filling it to the last byte is accepted.
        Check((status == -29) == (bytes.size() + pushed > buffer.GetInputLimit()));
        if (status == 0) {
          // The mark must be added before the bytes, as its position is the old end. Empty pushes
          // and pushes without a time leave a mark too.
          marks.push_back({consumed + bytes.size(), start});
          bytes.insert(bytes.end(), piece.begin(), piece.begin() + pushed);
        }
        break;
      }
      case 1: {  // consume
        const uint32_t n = in.Next16();
        const uint32_t taken = n < bytes.size() ? n : static_cast<uint32_t>(bytes.size());
        // The count goes in uncapped: asking for more than is held must simply empty the buffer.
        buffer.ConsumeFront(n);
        bytes.erase(bytes.begin(), bytes.begin() + taken);
        consumed += taken;
        std::vector<ModelMark> kept;
        for (const ModelMark& m : marks) {
          // With marks at 0 and 100 in 200 bytes, consuming 50 drops the first and keeps the
          // second. A mark at the very end, left by an empty push, goes as well.
          if (!bytes.empty() && m.position >= consumed && m.position < consumed + bytes.size()) kept.push_back(m);
        }
        marks.swap(kept);
        break;
      }
      case 2: {  // erase
        const uint32_t at = in.Next16();
        const int32_t n = static_cast<int32_t>(in.Next16());
        const bool inside = uint64_t{at} + static_cast<uint32_t>(n) <= bytes.size();
        // A range that does not fit is replaced by the size -1, which must be refused, so no
        // pointer outside the buffer is formed. A size of 0 inside it must succeed.
        const bool erased = buffer.EraseRange(buffer.GetReadPointer() + (inside ? at : 0), inside ? n : -1);
        Check(erased == inside);
        if (!erased) break;
        bytes.erase(bytes.begin() + at, bytes.begin() + at + n);
        // Marks inside the erased range move to its start, and a known time among them passes to
        // the first later mark that has none. Erasing 10 bytes at 20 with marks at 25 (time 7) and
        // 40 (no time) leaves them at 20 and 30, the latter now with time 7.
        int64_t carried = kMissingTime;
        for (ModelMark& m : marks) {
          const uint64_t from = consumed + at;
          if (m.position < from) continue;
          if (m.position < from + static_cast<uint64_t>(n)) {
            RaiseToKnown(carried, m.start);
            m.position = from;
            continue;
          }
          if (IsKnownTime(carried) && !IsKnownTime(m.start)) {
            m.start = carried;
            carried = kMissingTime;
          }
          m.position -= static_cast<uint64_t>(n);
        }
        break;
      }
      default: {  // query
        // The + 1 allows empty ranges and the end itself, and avoids a division by 0 when nothing
        // is unread.
        const uint32_t from = in.Next16() % (bytes.size() + 1);
        const uint32_t to = from + in.Next16() % (bytes.size() + 1 - from);
        const int32_t slack = static_cast<int32_t>(in.Next() % 8);
        std::vector<ModelMark> got;
        const uint8_t* read = buffer.GetReadPointer();
        buffer.CollectMarks(read + from, read + to, slack,
                            [&](const TimeMark& m) { got.push_back({m.position, m.start}); });
        std::vector<ModelMark> want;
        for (const ModelMark& m : marks) {
          // The slack reaches backwards only. With nothing consumed, from 10 and slack 3, a mark
          // at 7 is wanted and one at 6 is not. Adding it on the left keeps the unsigned
          // arithmetic from going below 0.
          if (m.position + slack >= consumed + from && m.position < consumed + to) want.push_back(m);
        }
        Check(got.size() == want.size());
        for (size_t i = 0; i < got.size(); ++i) {
          Check(got[i].position == want[i].position && got[i].start == want[i].start);
        }
        break;
      }
    }
    // Runs after every step, including refused pushes and erasures, which must leave the bytes
    // untouched.
    Check(buffer.GetSize() == bytes.size());
    Check(bytes.empty() || std::equal(bytes.begin(), bytes.end(), buffer.GetReadPointer()));
  }
  return 0;
}
