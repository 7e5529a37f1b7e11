// Box model throughput: the add step, sizing and writing of a 1,000,000-sample video track,
// with the table memory per sample. A plain copy of the same bytes is the baseline for writing.
#include <malloc.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include "boxes/movie/movie_atom.h"
#include "boxes/sample_tables/sample_table_atom.h"

using namespace mp4box;
using Clock = std::chrono::steady_clock;

namespace {

// Adds one fixed 1920x1080 avc1 entry for whichever track is set up: only the handler type is
// taken from the setup, so its codec field has no effect here.
class Builder : public IMP4SampleEntryBuilder {
 public:
  int32_t BuildSampleEntry(CMP4SampleDescriptionAtom& description, const MP4TrackSetup& setup) override {
    description.SetMediaKind(setup.handlerType);
    SampleEntryRecord entry{};
    entry.type = FourCC("avc1");
    entry.dataReferenceIndex = 1;
    entry.width = 1920;
    entry.height = 1080;
    entry.timescale = 90000;
    return description.AddEntry(entry);
  }
};

double Seconds(Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); }

// The count covers the whole process, so a difference between two calls includes everything
// allocated in between.
size_t HeapInUse() {
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;  // small blocks and mapped large ones
}

}  // namespace

int main() {
  constexpr uint32_t kSamples = 1000000;
  mp4_box_settings settings{};
  settings.valid = 1;
  Builder builder;
  MP4TreeContext context{&settings, &builder};
  CMP4MovieAtom movie(&context);
  if (movie.Init() < 0) return 1;
  movie.GetMovieHeader()->SetTimescale(1000);
  MP4TrackSetup setup;
  setup.trackId = 1;
  setup.handlerType = FourCC("vide");
  setup.codec = FourCC("h264");
  if (movie.SetupTrack(setup) < 0) return 1;
  CMP4SampleTableAtom* table = movie.GetTrack(1, false)->GetSampleTable();

  // Read once the track exists, so the fixed cost of the tree stays out of the bytes per sample.
  const size_t heapBefore = HeapInUse();
  Clock::time_point start = Clock::now();
  uint64_t offset = 48;
  for (uint32_t n = 1; n <= kSamples; ++n) {
    // Sizes range from 1000 to 20999: n = 3 gives 23757 % 20000 + 1000 = 4757. For large n the
    // unsigned product wraps, which is well defined.
    const uint32_t size = 1000 + (n * 7919u) % 20000;
    if (n % 10 == 1) offset += 4096;  // chunks of ten samples
    // Samples 1, 26, 51 and so on pass their own offset as the sync value; the rest pass 0.
    const uint64_t sync = n % 25 == 1 ? offset : 0;
    if (table->AddSample(n, offset, sync, size, 1001.0 / 30000.0, 0, false, kNotPcm) < 0) return 1;
    offset += size;
  }
  const double addSeconds = Seconds(start);
  const size_t tableBytes = HeapInUse() - heapBefore;
  movie.SetTrackSampleFlags(1, false, false);
  movie.FinishTracks();
  // The offset is now the end of the last sample, about 11 GB, which does not fit in 32 bits.
  movie.CheckLargeOffsets(offset);

  start = Clock::now();
  // One sizing is too short to time well, so the average of many is reported.
  constexpr int kSizings = 1000;
  for (int i = 0; i < kSizings; ++i) {
    if (movie.CalculateSize() < 0) return 1;
  }
  const double sizeSeconds = Seconds(start) / kSizings;
  const uint64_t movieSize = movie.GetSize();

  CMP4BaseStream out;
  if (out.CreateWriteBuffer(movieSize) < 0) return 1;
  start = Clock::now();
  if (movie.Write(out) < 0) return 1;
  const double writeSeconds = Seconds(start);

  // The vector zeroes its memory before the clock starts, so the copy does not pay for first
  // touching those pages.
  std::vector<uint8_t> copy(movieSize);
  start = Clock::now();
  std::memcpy(copy.data(), out.GetBuffer(), movieSize);
  const double copySeconds = Seconds(start);

  std::printf("add step:   %.2f M samples/s (target >= 5)\n", kSamples / addSeconds / 1e6);
  std::printf("sizing:     %.4f ms per movie (target < 0.1)\n", sizeSeconds * 1e3);
  std::printf("writing:    %.0f MB/s for %llu bytes (target >= 300; memcpy baseline %.0f MB/s)\n",
              movieSize / writeSeconds / 1e6, static_cast<unsigned long long>(movieSize),
              movieSize / copySeconds / 1e6);
  std::printf("tables:     %.2f bytes per sample (target <= 16)\n", double(tableBytes) / kSamples);
  // Reading the copy keeps the compiler from dropping the memcpy. Missed targets do not change the
  // exit code.
  return copy[0] == out.GetBuffer()[0] ? 0 : 1;
}
