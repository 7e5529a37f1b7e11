/*
 * Turns each push straight into one sample, with no input queue, so Parse has nothing to do. Both
 * parsers build their own kind of sample and finish in HandOver, which copies the bytes and
 * settles who owns the result.
 */
#include "parsers/direct/parser_direct.h"

#include <memory>
#include <new>

namespace {

// Copies the bytes into the sample and hands it to the owner, which owns it unless it refused
// it for memory (-29).
int32_t HandOver(CParserCallBack& owner, std::unique_ptr<CMP4BufferedSample> sample, const uint8_t* data,
                 uint32_t size) {
  if (!sample) return -29;
  const int32_t copied = sample->SetData(data, size);
  if (copied < 0) return copied;
  const int32_t status = owner.AddSample(sample.get());
  // Failures other than -29 also leave the sample with the owner; destroying it here too would
  // free it twice.
  if (status != -29) sample.release();
  return status;
}

}  // namespace

int32_t CMP4StreamParserDirect::PushData(const uint8_t* data, uint32_t size, int64_t start, int64_t stop,
                                         uint32_t) {
  return HandOver(*owner, std::unique_ptr<CMP4BufferedSample>(new (std::nothrow) CMP4BufferedSample(start, stop)),
                  data, size);
}

int32_t CMP4StreamParserSub::PushSubSamples(const uint8_t* data, uint32_t size, int64_t start, int64_t stop,
                                            uint32_t count, const uint32_t* sizes) {
  if (count > 0 && sizes == nullptr) return -28;
  // Summed in 64 bits so that it cannot wrap: two sizes of 0x80000000 would add up to 0 in 32 bits
  // and pass the check.
  uint64_t total = 0;
  for (uint32_t i = 0; i < count; ++i) total += sizes[i];
  if (total > size) return -28;
  std::unique_ptr<CMP4BufferedSampleSubs> sample(new (std::nothrow) CMP4BufferedSampleSubs(start, stop));
  if (!sample) return -29;
  try {
    // Null sizes get here only with a count of 0, as an empty range.
    sample->subSampleSizes.assign(sizes, sizes + count);
  } catch (const std::bad_alloc&) {
    return -29;
  }
  return HandOver(*owner, std::move(sample), data, size);
}

int32_t CMP4StreamParserSub::PushData(const uint8_t* data, uint32_t size, int64_t start, int64_t stop,
                                      uint32_t) {
  return PushSubSamples(data, size, start, stop, 0, nullptr);
}
