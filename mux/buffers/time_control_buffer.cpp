#include "mux/buffers/time_control_buffer.h"

#include <cmath>
#include <limits>

#include "parsers/framework/media_time.h"

namespace time_control {
namespace {

constexpr int64_t kLatestTime = kMissingTime - 1;
// One above the least value, so that every clamped time can be negated.
constexpr int64_t kEarliestTime = std::numeric_limits<int64_t>::min() + 1;

int64_t Clamped(__int128 value) {
  if (value > kLatestTime) return kLatestTime;
  if (value < kEarliestTime) return kEarliestTime;
  return static_cast<int64_t>(value);
}

// The frame rate rounded to a whole number, from the period in single precision; 0 when the
// period gives none (not positive, too long, or so short that the rate does not fit).
uint32_t RoundedFrameRate(double periodSeconds) {
  const float period = static_cast<float>(periodSeconds);
  if (!(period > 0.0f)) return 0;
  const float perThousand = 1000.0f / period;
  if (!(perThousand < 4294967296.0f)) return 0;
  const uint32_t k = static_cast<uint32_t>(perThousand);
  return static_cast<uint32_t>(static_cast<float>(k) / 1000.0f + 0.5f);
}

}  // namespace

int64_t ClampedSum(int64_t a, int64_t b) { return Clamped(static_cast<__int128>(a) + b); }
int64_t ClampedDifference(int64_t a, int64_t b) { return Clamped(static_cast<__int128>(a) - b); }

uint32_t SmallStep(double periodSeconds) {
  const uint32_t rate = RoundedFrameRate(periodSeconds);
  if (rate == 0) return 1;
  const float step = 10000000.0f * (1.0f / (static_cast<float>(rate) * 1000.0f));
  return step >= 1.0f ? static_cast<uint32_t>(step) : 1;
}

CTimeControlBuffer::CTimeControlBuffer(const mp4_stream_info& record, CMP4BuffersManager* manager,
                                       CTimeControlManager* control)
    : CMP4Buffer(record, manager), control(control) {
  const double ticks = record.frame_period * 10000000.0;
  // Rounded as the buffers manager rounds a stream's frame duration.
  if (std::isfinite(ticks) && ticks > 0 && ticks < 9.0e18) frameDuration = std::llround(ticks);
  smallStep = SmallStep(record.frame_period);
  smallStepFromPeriod = RoundedFrameRate(record.frame_period) > 0;
}

CTimeControlBuffer::~CTimeControlBuffer() { control->Unregister(GetTrackId(), this); }

void CTimeControlBuffer::AddCorrection(int64_t delta, int64_t time) {
  timeShift = ClampedSum(timeShift, delta);
  try {
    corrections.push_back({delta, time});
  } catch (...) {
    KeepStatus(-29);  // the stream would run out of step unnoticed
  }
}

int32_t CTimeControlBuffer::EndOfStream() {
  const int32_t status = CMP4Buffer::EndOfStream();
  corrections.clear();
  timeShift = 0;
  return status;
}

int32_t CTimeControlBuffer::HandOn(CMP4BufferedSample* sample) {
  const int32_t status = CMP4Buffer::AddSample(sample);
  if (status != -29 && IsKnownTime(sample->duration)) {
    handedOnDuration = ClampedSum(handedOnDuration, sample->duration);
  }
  return status;
}

void CTimeControlBuffer::KeepStatus(int32_t status) {
  if (status == -29) {
    memoryLost = true;
  } else if (status < 0 && keptStatus == 0) {
    keptStatus = status;
  }
}

int32_t CTimeControlBuffer::TakeKeptStatus() {
  const int32_t status = keptStatus;
  keptStatus = 0;
  return status;
}

int32_t CTimeControlBuffer::TakeEndStatus() {
  const int32_t kept = TakeKeptStatus();
  const bool lost = memoryLost;
  memoryLost = false;
  return kept < 0 ? kept : lost ? -29 : 0;
}

}  // namespace time_control
