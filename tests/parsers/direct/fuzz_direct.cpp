// Drives the direct and subtitle parsers with push sequences read from the input: every
// accepted push is one sample with the pushed bytes, and the subtitle sizes never pass the
// sample.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "parsers/direct/parser_direct.h"
#include "parsers/framework/media_time.h"
#include "tests/parsers/fakes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  parsers_test::FakeOwner owner;
  CMP4StreamParserDirect direct(&owner);
  CMP4StreamParserSub sub(&owner);
  size_t accepted = 0;
  // Each push: a control byte (parser, with or without sizes, times), a length byte, the
  // sizes (count = control >> 4), then the bytes.
  while (size >= 2) {
    const uint8_t control = data[0];
    const uint32_t length = data[1] < size - 2 ? data[1] : static_cast<uint32_t>(size - 2);
    data += 2, size -= 2;
    const uint32_t count = control >> 4;
    std::vector<uint32_t> sizes(count);
    for (uint32_t i = 0; i < count && size > 0; ++i, ++data, --size) sizes[i] = data[0] * 3u;
    const uint32_t n = length < size ? length : static_cast<uint32_t>(size);
    const int64_t start = control & 2 ? kMissingTime : control;
    const int64_t stop = control & 4 ? kMissingTime : int64_t{control} + length;
    int32_t status;
    if (control & 1) {
      status = direct.PushData(data, n, start, stop, 0);
    } else if (control & 8) {
      status = sub.PushSubSamples(data, n, start, stop, count, count > 0 && (control & 2) ? nullptr : sizes.data());
    } else {
      status = sub.PushData(data, n, start, stop, 0);
    }
    if (status == 0) ++accepted;
    if (owner.samples.size() != accepted) abort();
    if (status == 0 && (owner.samples.back()->GetSize() != n ||
                        (n > 0 && std::memcmp(parsers_test::SampleBytes(*owner.samples.back()).data(), data, n) != 0))) {
      abort();
    }
    if (auto* subs = dynamic_cast<CMP4BufferedSampleSubs*>(owner.samples.empty() ? nullptr : owner.samples.back().get())) {
      uint64_t total = 0;
      for (uint32_t s : subs->subSampleSizes) total += s;
      if (total > subs->GetSize()) abort();
    }
    data += n, size -= n;
  }
  direct.EndOfStream();
  sub.EndOfStream();
  return 0;
}
