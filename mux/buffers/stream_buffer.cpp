/*
 * Queues one stream's samples between its parser and the writer. Push hands input to the parser,
 * which returns finished samples through AddSample; there their times are completed, the running
 * sums grow and the chunk rule gets its say in OnSampleAdded. The writer looks at the front with
 * TakeSample or PeekWritableSample, and may collect data ahead of that with HandOverNextData.
 * Settings are read through the manager on every call, so all buffers see the same current values.
 */
#include "mux/buffers/stream_buffer.h"

#include <algorithm>
#include <cmath>

#include "boxes/core/box_settings.h"
#include "boxes/core/box_status.h"
#include "boxes/sample_entries/sample_description_atom.h"
#include "mux/buffers/buffers_manager.h"
#include "parsers/framework/media_time.h"
#include "parsers/framework/parser_audio.h"
#include "parsers/framework/parser_video.h"
#include "parsers/h263/parser.h"

namespace {
// In this mode FixSampleTimes lets the parser's times replace those a sample came with, and
// AddSample calls it for every sample.
constexpr uint8_t kContinuousTimeMode = 2;
}  // namespace

// The first sample's sync flag is not counted as extra, since a group is expected to open with
// one: sync, plain, sync gives extraSyncSamples 1. An unknown duration leaves the sum as it was.
void GroupRecord::Add(const CMP4BufferedSample& sample) {
  if (count > 0 && sample.sync) ++extraSyncSamples;
  if (count == 0) start = sample.start;
  ++count;
  const int64_t sum = AddTimes(duration, sample.duration);
  if (IsKnownTime(sum)) duration = sum;
  // Held at the limit: a group closes long before, but a single huge sample must not wrap.
  size = sample.GetSize() > UINT32_MAX - size ? UINT32_MAX : size + sample.GetSize();
}

void GroupRecord::Remove(const CMP4BufferedSample& sample) {
  if (count == 0) return;
  --count;
  if (IsKnownTime(sample.duration)) duration -= sample.duration;
  // Add may have held the size at its limit, so the sum can be smaller than what is removed; it
  // then stops at 0 instead of wrapping.
  size -= sample.GetSize() < size ? sample.GetSize() : size;
}

// Resets first, so the sample is the group's first again and its sync flag is not counted as
// extra.
void GroupRecord::StartFrom(const CMP4BufferedSample& sample) {
  *this = GroupRecord();
  Add(sample);
}

// The copied record still points at the caller's texts. Both pointers are moved to the buffer's
// own strings, and a null text stays null so that it remains distinct from an empty one.
CMP4Buffer::CMP4Buffer(const mp4_stream_info& source, CMP4BuffersManager* manager)
    : manager(manager), record(source) {
  // The texts belong to this buffer alone.
  if (source.name) name = source.name;
  if (source.text) text = source.text;
  record.name = source.name ? name.c_str() : nullptr;
  record.text = source.text ? text.c_str() : nullptr;
}

CMP4Buffer::~CMP4Buffer() {
  for (CMP4BufferedSample* sample : samples) delete sample;
}

const mp4_box_settings& CMP4Buffer::Settings() const { return manager->Settings(); }
bool CMP4Buffer::Fragmented() const { return Settings().fragmented != 0; }
bool CMP4Buffer::InCollectingProfile() const {
  return IsDeceProfile(Settings());
}

uint32_t CMP4Buffer::IsPcmFrameMode() { return Settings().bIsSonyPcm; }
uint32_t CMP4Buffer::GetIsMJ2Format() { return Settings().bIsMJ2Format; }
uint32_t CMP4Buffer::GetKeepAUDelimiter() { return Settings().bKeepAUDelimiter; }
uint32_t CMP4Buffer::GetKeepPS() { return Settings().bKeepPS; }
uint32_t CMP4Buffer::GetRemoveSEI() { return Settings().bRemoveSEI; }
uint32_t CMP4Buffer::GetRemoveFiller() { return Settings().bRemoveFiller; }
uint8_t CMP4Buffer::GetHostStreamInfo() { return manager->Owner().GetHostStreamInfo(); }
uint32_t CMP4Buffer::GetIsForiPod() { return Settings().bIsForiPod; }
uint32_t CMP4Buffer::GetIsQuickTimeFormat() { return Settings().bIsQuickTimeFormat; }
// Writes to the settings shared by the manager, so the change reaches the other streams too.
void CMP4Buffer::SetKeepPS(uint32_t value) { manager->Settings().bKeepPS = value; }
uint32_t CMP4Buffer::GetAudioOffsetMs() { return Settings().audioOffsetMs; }
mp4_box_settings* CMP4Buffer::GetSettingsView() { return &manager->Settings(); }
SampleBlockPool* CMP4Buffer::GetSampleBlockPool() { return manager->Owner().SampleBlocks(); }
void CMP4Buffer::Warn(const char* line) { manager->Owner().WarningPrinter()("Track %u: %s", record.track_id, line); }

int64_t CMP4Buffer::SaturatedAdd(int64_t a, int64_t b) {
  int64_t sum = 0;
  // A sum overflows only when both terms have the same sign, so the sign of b tells which end was
  // passed. The upper end stops at INT64_MAX - 1.
  if (__builtin_add_overflow(a, b, &sum)) return b > 0 ? INT64_MAX - 1 : INT64_MIN;
  return sum;
}

int32_t CMP4Buffer::Push(const uint8_t* data, uint32_t size, int64_t start, int64_t stop, uint32_t subSampleCount,
                         const uint32_t* subSampleSizes) {
  if (!parser) return -25;
  // Null data is accepted with size 0; the parser then decides what an empty push means.
  if (!data && size > 0) return -28;
  if (subSampleCount > 0) return parser->PushSubSamples(data, size, start, stop, subSampleCount, subSampleSizes);
  return parser->PushData(data, size, start, stop, PushExtra());
}

// Fills gaps in a sample's times from those its parser worked out; other sample types are left
// alone. With start and stop unknown, a parser time of 400000 and duration of 400000 give start
// 400000, stop 800000 and duration 400000.
void CMP4Buffer::FixSampleTimes(CMP4BufferedSample& sample) {
  auto* timed = dynamic_cast<CMP4BufferedSampleEx*>(&sample);
  if (!timed) return;
  const int64_t t = timed->parserTime;
  const int64_t p = timed->parserDuration;
  if (!IsKnownTime(sample.start) && IsKnownTime(t)) sample.start = t;
  const int64_t end = AddTimes(t, p);
  if (IsKnownTime(end)) {
    const bool continuous = Settings().bufferingMode == kContinuousTimeMode;
    // A duration of 1 is treated like an unknown one; AddSample uses the same value when it has no
    // earlier samples to average.
    if (continuous || !IsKnownTime(sample.duration) || sample.duration == 1) sample.start = t;
    if (continuous || !IsKnownTime(sample.stop) || !IsKnownTime(sample.duration) || sample.duration == 1) {
      sample.stop = end;
    }
  }
  // Always derived again from start and stop, so the three agree. It may still be unknown, which
  // AddSample checks next.
  sample.duration = TimeBetween(sample.start, sample.stop);
}

// The buffer owns the sample once it is queued; on -28 or -29 nothing was counted. The sums are
// brought up to date before OnSampleAdded, so that a chunk rule sees them with this sample
// included.
int32_t CMP4Buffer::AddSample(CMP4BufferedSample* sample) {
  if (!sample) return -28;
  try {
    samples.push_back(sample);
  } catch (...) {
    return -29;  // not taken: the parser keeps it and hands it over again
  }
  // Called for its side effect: it may push the mark a drained lead did not leave. The sample must
  // already be queued, because the manager does so only for a buffer that holds samples.
  manager->NextDueTime(record.track_id);
  if (Settings().bufferingMode == kContinuousTimeMode || !IsKnownTime(sample->stop)) FixSampleTimes(*sample);
  // A sample without a duration counts as the mean of those before it, in every sum.
  if (!IsKnownTime(sample->duration)) {
    // Three samples totalling 1200000 give a fourth 400000; a first sample gets 1, which also
    // avoids dividing by zero.
    sample->duration = samplesAdded > 0 ? totalDuration / samplesAdded : 1;
  }
  totalDuration = SaturatedAdd(totalDuration, sample->duration);
  ++samplesAdded;
  ++samplesSinceChunk;
  bytesReceived += sample->GetSize();
  if (Fragmented()) currentGroup.Add(*sample);
  OnSampleAdded(*sample);
  return 0;
}

int32_t CMP4Buffer::GetQueuedInfo(uint32_t* count, uint32_t* bytes) const {
  uint64_t total = 0;
  for (const CMP4BufferedSample* sample : samples) total += sample->GetSize();
  *count = static_cast<uint32_t>(samples.size());
  *bytes = total > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(total);
  return 0;
}

// Shows the front sample without removing it, yet adds its size to bytesTaken on each call, so it
// is not a free look. An empty queue gives zeros, returns 0 and starts the count of samples since
// the last chunk again.
int32_t CMP4Buffer::TakeSample(uint8_t** data, uint32_t* size, int64_t* start, int64_t* stop, uint8_t* sync,
                               uint32_t* pictureType) {
  if (samples.empty()) {
    *data = nullptr;
    *size = 0;
    *start = *stop = 0;
    *sync = 0;
    *pictureType = 0;
    samplesSinceChunk = 0;
    return 0;
  }
  const CMP4BufferedSample& sample = *samples.front();
  *data = nullptr;
  *size = sample.GetData(data);
  *start = sample.start;
  *stop = sample.stop;
  *sync = sample.sync;
  *pictureType = sample.pictureType;
  // The smaller of the two is subtracted, so the unsigned count cannot wrap below 0.
  if (chunkMode == kChunkByBytes) bytesGathered -= std::min<uint64_t>(bytesGathered, sample.GetSize());
  bytesTaken += sample.GetSize();
  return 0;
}

// Returns 1 with a sample to write, 0 when the queue or the front sample is empty, and -29 when a
// sample has a size but no data.
int32_t CMP4Buffer::PeekWritableSample(QueuedSample* out) {
  uint8_t sync = 0;
  TakeSample(&out->data, &out->size, &out->start, &out->stop, &sync, &out->pictureType);
  out->sync = sync != 0;
  // Tested before the data: a sample already handed over by HandOverNextData has its bytes
  // elsewhere, and a null pointer must not count as a failure for it. The size then comes from the
  // sample itself.
  out->sent = !samples.empty() && samples.front()->DataHandedOver();
  if (out->sent) {
    out->size = samples.front()->GetSize();
    return 1;
  }
  if (out->size != 0 && !out->data) return -29;
  if (out->size == 0) {
    ReleaseSample(true);
    return 0;
  }
  return 1;
}

// Null unless the front sample carries sub-samples. The vector belongs to that sample and is valid
// only as long as it is.
const std::vector<uint32_t>* CMP4Buffer::GetFrontSubSampleSizes() const {
  const auto* sample = samples.empty() ? nullptr : dynamic_cast<const CMP4BufferedSampleSubs*>(samples.front());
  return sample ? &sample->subSampleSizes : nullptr;
}

// handedOverCount is the queue position of the next sample to send, and limit counts from the
// front, including those already sent. With 5 samples queued, 1 sent and a limit of 3, two more
// blocks follow and then null, with size left untouched.
SampleBlock CMP4Buffer::HandOverNextData(uint32_t* size, size_t limit) {
  while (handedOverCount < std::min(samples.size(), limit)) {
    CMP4BufferedSample& sample = *samples[handedOverCount++];
    if (sample.GetSize() == 0) continue;  // nothing to send: dropped when written
    *size = sample.GetSize();
    return sample.HandOverData();
  }
  return nullptr;
}

void CMP4Buffer::PopFragment() {
  if (!fragments.empty()) fragments.pop_front();
  // The buffer stays ready as long as another closed fragment waits.
  if (fragments.empty()) ready = false;
}

// Starts the stream over: samples, sums, the ended state and the parser's own state all go. The
// position for handing over must return to 0 with the queue it indexes.
void CMP4Buffer::Reset() {
  for (CMP4BufferedSample* sample : samples) delete sample;
  samples.clear();
  handedOverCount = 0;
  totalDuration = accumulatedDuration = carry = 0;
  samplesAdded = 0;
  bytesReceived = bytesGathered = bytesTaken = 0;
  ready = false;
  ended = false;
  if (parser) parser->Reset();
}

// Drops the queued samples only. Unlike Reset it keeps totalDuration and samplesAdded, so the mean
// for samples without a duration survives, and it leaves the parser and the ended state alone.
void CMP4Buffer::DropAll() {
  for (CMP4BufferedSample* sample : samples) delete sample;
  samples.clear();
  handedOverCount = 0;
  accumulatedDuration = 0;
  samplesSinceChunk = 0;
  ready = false;
}

uint32_t CMP4Buffer::CountSyncSamples() const {
  uint32_t count = 0;
  for (const CMP4BufferedSample* sample : samples) count += sample->sync ? 1 : 0;
  return count;
}

// A period in seconds becomes ticks of 100 ns: 0.04 gives 400000. Without one, the mean of the
// queued samples is used and stored in the record, so later calls return that value even when the
// queue has changed.
int64_t CMP4Buffer::GetFrameDuration() {
  if (record.frame_period != 0 && std::isfinite(record.frame_period)) {
    const double ticks = record.frame_period * 10000000.0;
    // The limit lies just under the largest int64_t, since casting a larger double would be
    // undefined.
    if (std::fabs(ticks) < 9.0e18) return static_cast<int64_t>(ticks);
  }
  if (samples.empty()) return 0;
  const int64_t mean = accumulatedDuration / static_cast<int64_t>(samples.size());
  record.frame_period = static_cast<double>(mean) / 10000000.0;
  return mean;
}

// Keeps the highest rate seen: 50000 bytes in 10000000 ticks, or 1 s, give 400000 bits per second.
// Durations that are unknown, zero or negative are passed over, which also rules out dividing by
// zero.
void CMP4Buffer::UpdateMaxBitrate(uint64_t bytes, int64_t duration) {
  if (duration <= 0 || !IsKnownTime(duration)) return;
  // bits * 10^7 / duration in integers: exact, and the product fits for any 32-bit size.
  const unsigned __int128 bits = static_cast<unsigned __int128>(bytes) * 8 * 10000000u;
  const unsigned __int128 rate = bits / static_cast<uint64_t>(duration);
  const uint32_t bitrate = rate > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(rate);
  if (bitrate > maxBitrate) maxBitrate = bitrate;
}

// True only for a video whose chunk is still short of its sample count; in that case it also
// withdraws the ready state.
bool CMP4Buffer::MayTakeEarly() {
  if (record.handler != mp4box::FourCC("vide") || samplesSinceChunk >= samplesPerChunk) return false;
  ready = false;
  return true;
}

bool CMP4Buffer::IsLeadBuffer() const { return record.track_id == manager->GetLeadTrack(); }

uint32_t CMP4Buffer::PushExtra() const {
  // PCM parsers cut one video frame's audio per sample: they learn the frame duration here
  // as soon as a video stream exists.
  if (!mp4box::IsPcmSampleEntryType(record.codec)) return 0;
  const int64_t duration = manager->GetVideoFrameDuration();
  // The manager's -1 for no video becomes 0xFFFFFFFF, distinct from 0, which is also what other
  // codecs get.
  return duration < 0 ? 0xFFFFFFFFu : static_cast<uint32_t>(duration);
}

// Asks the parser through the first class that fits; the H.263 parser has a test of its own after
// the video and audio bases. Without a parser the answer is 1, and for other parsers 0.
uint32_t CMP4Buffer::GetStreamConstant() const {
  if (!parser) return 1;
  if (auto* video = dynamic_cast<CMP4StreamParserVideo*>(parser.get())) return video->GetStreamConstant();
  if (auto* audio = dynamic_cast<CMP4StreamParserAudio*>(parser.get())) return audio->GetStreamConstant();
  if (auto* h263 = dynamic_cast<CMP4StreamParserVH263*>(parser.get())) return h263->GetStreamConstant();
  return 0;
}
