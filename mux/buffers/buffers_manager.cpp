/*
 * Builds a buffer and parser for each registered stream, then steers when its samples leave.
 * Registration picks the buffer type, attaches the parser, sets up encryption and sets the chunk
 * rule, in that order; pushed bytes go through the buffer to its parser, and buffers that become
 * ready enter a ready set served in turn. Frame durations, the lead track and the first mark are
 * shared by all streams, so registering one stream can change the chunk rules of others.
 * OnOutputStarted settles the lead and announces the video frame duration; streams added later are
 * told it on creation.
 */
#include "mux/buffers/buffers_manager.h"

#include <limits>
#include <memory>
#include <new>

#include "boxes/core/base_atom.h"
#include "boxes/core/box_settings.h"
#include "boxes/core/box_status.h"
#include "mux/buffers/parser_factory.h"
#include "mux/buffers/stream_buffer_collect.h"
#include "mux/buffers/time_control_buffer.h"
#include "mux/buffers/video_duration_visitor.h"
#include "parsers/framework/media_time.h"

namespace {

using mp4box::FourCC;

constexpr uint32_t kVideo = FourCC("vide");
constexpr uint32_t kSound = FourCC("soun");
constexpr uint32_t kSubtitle = FourCC("subt");
constexpr uint32_t kTimecode = FourCC("tmcd");
constexpr uint8_t kTimeControlMode = 1;

// a × b, held at the largest time value instead of wrapping.
int64_t SaturatedProduct(int64_t a, int64_t b) {
  // The result stops one short of kMissingTime, so a product too large to hold is not mistaken for
  // an unknown time.
  int64_t product = 0;
  return __builtin_mul_overflow(a, b, &product) ? kMissingTime - 1 : product;
}

// One stream type of the encryption provider with the codec codes that map to it. The array has
// room for the longest row; shorter rows are filled with zeros by the initializer.
struct StreamTypeRow {
  uint32_t type;
  uint32_t codecs[11];  // unused entries are 0
};

constexpr StreamTypeRow kStreamTypes[] = {
    {2, {FourCC("mpg1")}},
    {3, {FourCC("mpg2")}},
    {4, {FourCC("mp4 ")}},
    {5, {FourCC("h263")}},
    {10, {FourCC("h264"), FourCC("avc "), FourCC("ai5p")}},
    {20, {FourCC("AVd1"), FourCC("dvc "), FourCC("dvcp"), FourCC("dv5n"), FourCC("dv5p"), FourCC("dvpp"), FourCC("dvh3"), FourCC("dvh5"), FourCC("dvh6"), FourCC("dvhp"), FourCC("dvhq")}},
    {25, {FourCC("jp2c")}},
    {30, {FourCC("AVdn")}},
    {131, {FourCC("mp3 ")}},
    {141, {FourCC("aac ")}},
    {150, {FourCC("ac-3")}},
    {151, {FourCC("ec-3")}},
    {160, {FourCC("amr ")}},
    {172, {FourCC("dtsc"), FourCC("dtsh"), FourCC("dtsl"), FourCC("dtse")}},
    {230, {FourCC("twos"), FourCC("sowt")}},
    {231, {FourCC("lpcm"), FourCC("raw "), FourCC("fl32"), FourCC("fl64"), FourCC("in24"), FourCC("in32")}},
    {290, {FourCC("sthd")}},
};

}  // namespace

// A linear search over rows and codes: "avc " is found in the third-but-last filled place of no
// row but 10, so the result is 10, while a codec in no row gives 0.
uint32_t EncryptionStreamType(uint32_t codec) {
  for (const StreamTypeRow& row : kStreamTypes) {
    for (uint32_t code : row.codecs) {
      // The test for 0 keeps a record whose codec is 0 from matching the unused places of a row.
      if (code != 0 && code == codec) return row.type;
    }
  }
  return 0;
}

// The ready set points to the same buffers, so they are deleted through this map alone.
CMP4BuffersManager::~CMP4BuffersManager() {
  for (auto& entry : buffers) delete entry.second;
}

// A second registration of a track returns 0 and changes nothing, not even the durations. The
// durations are stored before the buffer is created because the chunk set-up reads them through
// HasVideoStream and AudioChunkDuration.
int32_t CMP4BuffersManager::RegisterStream(const mp4_stream_info& record, int64_t frameDuration,
                                           StreamOrigin origin) {
  if (buffers.count(record.track_id)) return 0;
  if (record.handler == kSound) audioFrameDuration = frameDuration;
  if (record.handler == kVideo) videoFrameDuration = frameDuration;
  // The buffer's and parser's constructors allocate with containers.
  try {
    return CreateStreamBuffer(record, origin);
  } catch (const std::bad_alloc&) {
    return -29;
  }
}

// The buffer stays in the unique_ptr until it is in the map, so every early return frees it
// together with what is attached to it. The buffer's address does not change on the way, which
// matters because the parser is given a reference to it as its owner.
int32_t CMP4BuffersManager::CreateStreamBuffer(const mp4_stream_info& record, StreamOrigin origin) {
  const mp4_box_settings& settings = Settings();
  std::unique_ptr<CMP4Buffer> buffer;
  // Under time control audio and video get time-control buffers; other streams keep theirs.
  const bool timeControlled = record.handler == kSound || record.handler == kVideo;
  if (settings.bufferingMode == kTimeControlMode && timeControlled) {
    buffer.reset(timeControl.CreateTimeControlBuffer(record, this));
  } else if (record.handler == kVideo && IsDeceProfile(settings)) {
    buffer.reset(new (std::nothrow) CCollectBuffered(record, this));
  } else {
    buffer.reset(new (std::nothrow) CMP4Buffer(record, this));
  }
  if (!buffer) return -29;
  // The parser comes first: SetUpEncryption asks it for its encryption records, and the factory
  // sets chunking by duration, which remains in force for streams that none of the branches below
  // changes.
  int32_t status = CreateStreamParser(*buffer, record, *this, origin);
  if (status >= 0) status = SetUpEncryption(*buffer, record);
  if (status < 0) return status;
  // The set-up runs while the new buffer is still outside the map. SetUpVideoChunks looks there
  // for other buffers that count samples; if it found the new one, a first video would never
  // become the lead.
  if (settings.fragmented) {
    SetUpFragments(*buffer);
  } else if (record.handler == kVideo) {
    SetUpVideoChunks(*buffer);
  } else if (record.handler == kSound || record.handler == kTimecode) {
    SetUpDurationChunks(*buffer);
  }
  // The map takes the pointer before release(), so if the insertion throws, the unique_ptr still
  // frees the buffer and RegisterStream turns the exception into -29.
  buffers[record.track_id] = buffer.get();
  CMP4Buffer& added = *buffer.release();
  // A stream set up after the start of output learns the duration the others were told.
  if (announcedFrameDuration >= 0) AnnounceFrameDuration(added);
  return 0;
}

// Runs after the parser is attached and before the buffer joins the map, so a failure here leaves
// no half-registered stream. Streams other than video and sound pass through unchanged.
int32_t CMP4BuffersManager::SetUpEncryption(CMP4Buffer& buffer, const mp4_stream_info& record) {
  IDrmEncryptionProvider* provider = owner.GetSettingsEncryptionProvider();
  if (!provider || (record.handler != kVideo && record.handler != kSound)) return 0;
  // A parser that never hands its samples to the applier would write them clear under an
  // encrypted entry: such a stream cannot be part of encrypted output.
  if (!buffer.GetParser()->EncryptionRecords()) {
    char codec[5];
    mp4box::CMP4BaseAtom::TypeToText(record.codec, codec);
    owner.ErrorPrinter()("M471:Encrypted output cannot protect the '%s' stream of track %u\n", codec,
                         static_cast<unsigned>(record.track_id));
    return -27;
  }
  const uint32_t streamType = EncryptionStreamType(record.codec);
  if (streamType == 0) return 0;
  IDrmEncryptionApplier* applier = nullptr;
  const int32_t status = owner.GetTrackApplier(streamType, record.track_id, &applier);
  if (status < 0) return status;
  // Applier and provider are set as a pair: without an applier for the track, the buffer gets no
  // provider either.
  buffer.SetEncryption(applier, applier ? provider : nullptr);
  return 0;
}

// Makes a video count samples and turns the sound buffers registered before it from their own
// timing to following marks. Since SetUpDurationChunks does the same for sound registered later,
// the order of registration does not decide who paces whom.
void CMP4BuffersManager::SetUpVideoChunks(CMP4Buffer& buffer) {
  if (Settings().bIsSonyPcm) {
    buffer.SetChunkMode(kChunkByGroup);
    buffer.SetSyncSamplesRequired(1);
    for (auto& entry : buffers) {
      // The largest count keeps the sample limit from closing a sound chunk.
      if (entry.second->GetHandler() == kSound) entry.second->SetSamplesPerChunk(0xFFFFFFFF);
    }
    // In this mode the newest video takes the lead, even from an earlier one.
    leadTrack = buffer.GetTrackId();
    return;
  }
  buffer.SetChunkMode(kChunkBySampleCount);
  buffer.SetSamplesPerChunk(static_cast<uint32_t>(FramesPerChunk()));
  bool anotherCountsSamples = false;
  for (auto& entry : buffers) {
    CMP4Buffer& other = *entry.second;
    if (other.GetChunkMode() == kChunkByDuration) {
      // These buffers were given a due duration of their own while no video existed; the missing
      // time withdraws it, so that they wait for the lead's mark.
      other.SetDueDuration(kMissingTime);
      other.SetSamplesPerChunk(0xFFFFFFFF);
    }
    anotherCountsSamples = anotherCountsSamples || other.GetChunkMode() == kChunkBySampleCount;
  }
  // The first video that counts samples keeps the lead; a second one counts too but does not
  // replace it.
  if (!anotherCountsSamples) leadTrack = buffer.GetTrackId();
}

// Without a video to follow, the stream times its own chunks. With 25 frames per chunk and an
// audio frame of 213333 ticks of 100 ns, the due duration is 5333325, about 0.53 s.
void CMP4BuffersManager::SetUpDurationChunks(CMP4Buffer& buffer) {
  buffer.SetChunkMode(kChunkByDuration);
  // HasVideoStream accepts a frame duration of 0, so that value is tested apart: it would give a
  // chunk no length to follow.
  if (videoFrameDuration == 0 || !HasVideoStream()) {
    buffer.SetSamplesPerChunk(static_cast<uint32_t>(FramesPerChunk()));
    buffer.SetDueDuration(AudioChunkDuration());
  } else {
    // Follows the marks of the lead video.
    buffer.SetSamplesPerChunk(0xFFFFFFFF);
    buffer.SetDueDuration(kMissingTime);
  }
}

// The first video becomes the lead and later ones leave it so. Each subtitle sample forms a chunk
// of its own, and other handlers keep the duration rule set by the factory.
void CMP4BuffersManager::SetUpFragments(CMP4Buffer& buffer) {
  if (buffer.GetHandler() == kVideo) {
    if (leadTrack == 0) leadTrack = buffer.GetTrackId();
    buffer.SetChunkMode(IsDeceProfile(Settings()) ? kChunkCollected : kChunkByGroup);
    buffer.SetSyncSamplesRequired(1);
  } else if (buffer.GetHandler() == kSubtitle) {
    buffer.SetChunkMode(kChunkBySampleCount);
    buffer.SetSamplesPerChunk(1);
  }
}

// Before any sound stream is registered the frame duration is -1, which counts as 0 here, so the
// result is 0 and not a negative time.
int64_t CMP4BuffersManager::AudioChunkDuration() const {
  return SaturatedProduct(FramesPerChunk(), audioFrameDuration < 0 ? 0 : audioFrameDuration);
}

int32_t CMP4BuffersManager::Push(uint32_t trackId, const uint8_t* data, uint32_t size, int64_t start, int64_t stop,
                                 uint32_t subSampleCount, const uint32_t* subSampleSizes) {
  CMP4Buffer* buffer = GetBuffer(trackId);
  if (!buffer) return -30;
  const int32_t status = buffer->Push(data, size, start, stop, subSampleCount, subSampleSizes);
  // Any status but 0, positive ones included, goes back before readiness is looked at. A buffer
  // that is ready all the same is picked up by ProcessBuffers.
  if (status != 0) return status;
  if (!buffer->IsReady()) return 0;
  AddToReadySet(*buffer);
  return 10;
}

uint8_t* CMP4BuffersManager::GetWriteArea(uint32_t trackId, uint32_t size) const {
  CMP4Buffer* buffer = GetBuffer(trackId);
  return buffer ? buffer->GetWriteArea(size) : nullptr;
}

void CMP4BuffersManager::AddToReadySet(CMP4Buffer& buffer) {
  if (readySet.count(buffer.GetTrackId())) return;
  try {
    readySet[buffer.GetTrackId()] = &buffer;
  } catch (...) {
    return;  // found again by the next ProcessBuffers
  }
  // The first entry of an empty set restarts the turn; later entries leave the cursor where it is
  // so that no waiting buffer is passed over.
  if (readySet.size() == 1) cursor = buffer.GetTrackId();
}

// Only adds to the ready set; entries that are no longer ready leave it in RefreshReadySet.
void CMP4BuffersManager::ProcessBuffers() {
  for (auto& entry : buffers) {
    entry.second->UpdateReady();
    if (entry.second->IsReady()) AddToReadySet(*entry.second);
  }
}

int32_t CMP4BuffersManager::FlushAll() {
  // Every buffer is flushed even after a failure, so the others still give their samples.
  int32_t status = 0;
  for (auto& entry : buffers) {
    const int32_t flushed = entry.second->EndOfStream();
    if (flushed < 0 && status == 0) status = flushed;
    if (entry.second->IsReady()) AddToReadySet(*entry.second);
  }
  return status;
}

// Drops buffers that were emptied or are no longer ready, then starts the turn again at the lowest
// track ID. erase() returns the next entry, so the loop never steps from an erased one.
void CMP4BuffersManager::RefreshReadySet() {
  for (auto it = readySet.begin(); it != readySet.end();) {
    it = it->second->IsEmpty() || !it->second->IsReady() ? readySet.erase(it) : std::next(it);
  }
  cursor = readySet.empty() ? 0 : readySet.begin()->first;
}

CMP4Buffer* CMP4BuffersManager::FindBuffer(uint32_t trackId, bool inReadySet) const {
  const auto& map = inReadySet ? readySet : buffers;
  const auto it = map.find(trackId);
  return it == map.end() ? nullptr : it->second;
}

CMP4Buffer* CMP4BuffersManager::FindBufferByHandler(uint32_t handler) const {
  for (const auto& entry : buffers) {
    if (entry.second->GetHandler() == handler) return entry.second;
  }
  return nullptr;
}

// Serves the ready buffers in turn by track ID. With tracks 1, 2 and 5 ready and the cursor at 2,
// it returns 2 and moves the cursor to 5; the next call returns 5 and wraps the cursor to 1.
CMP4Buffer* CMP4BuffersManager::NextReady() {
  if (readySet.empty()) return nullptr;
  if (readySet.size() == 1) return readySet.begin()->second;
  // The cursor may name a track that has left the set; lower_bound then finds the next higher one,
  // or the search wraps to the first.
  auto it = readySet.lower_bound(cursor);
  if (it == readySet.end()) it = readySet.begin();
  CMP4Buffer* buffer = it->second;
  ++it;
  cursor = it == readySet.end() ? readySet.begin()->first : it->first;
  return buffer;
}

// Takes turns through NextReady until the handler matches, so buffers skipped on the way lose
// their turn and the cursor ends behind the one returned. The bound on tries ends the search when
// no entry matches.
CMP4Buffer* CMP4BuffersManager::FindReadyByHandler(uint32_t handler) {
  const size_t tries = readySet.size() + 1;
  for (size_t i = 0; i < tries; ++i) {
    CMP4Buffer* buffer = NextReady();
    if (buffer && buffer->GetHandler() == handler) return buffer;
  }
  return nullptr;
}

// Rewinding the cursor first makes the result the lowest matching track ID, whoever's turn it was.
CMP4Buffer* CMP4BuffersManager::FirstReadyByHandler(uint32_t handler) {
  if (readySet.empty()) return nullptr;
  cursor = readySet.begin()->first;
  return FindReadyByHandler(handler);
}

CMP4Buffer* CMP4BuffersManager::GetBufferByIndex(uint32_t index) const {
  // Also catches GetBufferAt with the largest index, whose addition of 1 wraps to 0.
  if (index == 0 || index > buffers.size()) return nullptr;
  auto it = buffers.begin();
  std::advance(it, index - 1);
  return it->second;
}

uint32_t CMP4BuffersManager::GetTrackIdByIndex(uint32_t index) const {
  const CMP4Buffer* buffer = GetBufferAt(index);
  return buffer ? buffer->GetTrackId() : 0;
}

uint64_t CMP4BuffersManager::GetTotalBytesTaken() const {
  uint64_t total = 0;
  for (const auto& entry : buffers) total += entry.second->GetBytesTaken();
  return total;
}

// One registered video is enough for false, even when it is not ready, and an empty ready set
// gives false instead of vacuous truth.
bool CMP4BuffersManager::AllReadyArePcm() const {
  if (HasVideoStream() || readySet.empty()) return false;
  static constexpr uint32_t kPcm[] = {FourCC("twos"), FourCC("sowt"), FourCC("lpcm"), FourCC("raw "),
                                      FourCC("ulaw"), FourCC("alaw"), 0x6D730011, 0x6D730002};
  for (const auto& entry : readySet) {
    bool pcm = false;
    for (uint32_t code : kPcm) pcm = pcm || entry.second->GetCodec() == code;
    if (!pcm) return false;
  }
  return true;
}

bool CMP4BuffersManager::HasReadyHandler(uint32_t handler) const {
  for (const auto& entry : readySet) {
    if (entry.second->GetHandler() == handler) return true;
  }
  return false;
}

// Once this holds, the lead can close no further chunk from its queue, so a stream still waiting
// for a first mark needs one from NextDueTime.
bool CMP4BuffersManager::LeadDrainedBefore(uint32_t trackId) const {
  const CMP4Buffer* lead = GetBuffer(leadTrack);
  const CMP4Buffer* asking = GetBuffer(trackId);
  return lead && lead->IsEnded() && lead->IsEmpty() && asking && !asking->IsEmpty();
}

// Not a mere query: when the lead has drained without leaving a mark, this pushes one in its
// place. CMP4Buffer::AddSample calls it for that effect and ignores the result.
int64_t CMP4BuffersManager::NextDueTime(uint32_t trackId) {
  const mp4_box_settings& settings = Settings();
  if (settings.fragmented) {
    if (!IsDeceProfile(settings)) return kFragmentDue;
    if (!hasMark && LeadDrainedBefore(trackId)) PushMark(kCollectedFragment, trackId);
    return hasMark ? firstMark : kMissingTime;
  }
  if (!HasVideoStream()) return AudioChunkDuration();
  if (hasMark) return firstMark;
  if (settings.compatibilityProfile != 5 && LeadDrainedBefore(trackId)) {
    PushMark(SaturatedProduct(FramesPerChunk(), videoFrameDuration), trackId);
  }
  return kMissingTime;
}

int64_t CMP4BuffersManager::InterleavingWindow() const {
  if (Settings().fragmented) return kFragmentDue;
  if (!HasVideoStream()) return AudioChunkDuration();
  return SaturatedProduct(FramesPerChunk(), videoFrameDuration);
}

void CMP4BuffersManager::PushMark(int64_t duration, uint32_t) {
  if (hasMark) return;
  hasMark = true;
  firstMark = duration;
}

int32_t CMP4BuffersManager::SetEnded(uint32_t trackId) {
  CMP4Buffer* buffer = GetBuffer(trackId);
  if (!buffer) return -25;
  buffer->SetEnded();
  return 0;
}

// With a lead chosen by a video, its frame duration is announced. Without one, the lowest track ID
// leads, every buffer closes chunks by the audio chunk duration, and a default video frame
// duration is announced.
int32_t CMP4BuffersManager::OnOutputStarted() {
  if (buffers.empty()) return 0;
  const mp4_box_settings& settings = Settings();
  if (leadTrack != 0) {
    if (settings.bufferingMode == kTimeControlMode && buffers.size() == 1) {
      // The cast is checked because time control applies to audio and video alone; a lone buffer
      // of another kind is left as it is.
      auto* lone = dynamic_cast<time_control::CTimeControlBuffer*>(buffers.begin()->second);
      if (lone) lone->SetAnnounceOwnSync();
    }
    if (settings.fragmented) {
      CMP4Buffer* lead = GetBuffer(leadTrack);
      if (!lead) return -25;
      lead->SetChunkMode(IsDeceProfile(settings) ? kChunkCollected : kChunkByGroup);
      lead->SetSyncSamplesRequired(1);
    }
    announcedFrameDuration = videoFrameDuration;
  } else {
    leadTrack = buffers.begin()->first;
    for (auto& entry : buffers) {
      entry.second->SetChunkMode(kChunkByDuration);
      entry.second->SetDueDuration(AudioChunkDuration());
    }
    announcedFrameDuration = PcmFrameCutter::kDefaultVideoFrameDuration;
  }
  // Runs last, since AnnounceFrameDuration reads the value set by either branch.
  for (auto& entry : buffers) AnnounceFrameDuration(*entry.second);
  return 0;
}

void CMP4BuffersManager::AnnounceFrameDuration(CMP4Buffer& buffer) {
  CVideoDurationVisitor visitor(announcedFrameDuration);
  buffer.Accept(visitor);
  buffer.AcceptInParser(visitor);
}

// Streams stay registered with their chunk rules, lead and mark; what the buffers reset is their
// own state. The ready set is cleared because its entries no longer hold samples.
int32_t CMP4BuffersManager::ResetAll() {
  for (auto& entry : buffers) entry.second->Reset();
  readySet.clear();
  cursor = 0;
  return 0;
}

// An unknown track returns 0. If the lead goes, the highest remaining track ID that counts samples
// takes over, or none does and the lead becomes 0.
int32_t CMP4BuffersManager::RemoveStream(uint32_t trackId) {
  const auto it = buffers.find(trackId);
  if (it == buffers.end()) return 0;
  if (trackId == leadTrack) {
    leadTrack = 0;
    for (const auto& entry : buffers) {
      if (entry.first != trackId && entry.second->GetChunkMode() == kChunkBySampleCount) leadTrack = entry.first;
    }
  }
  // The entry leaves the ready set and the cursor moves on before the buffer is deleted, so
  // neither refers to a freed buffer.
  readySet.erase(trackId);
  if (cursor == trackId) cursor = readySet.empty() ? 0 : readySet.begin()->first;
  delete it->second;
  buffers.erase(it);
  return 0;
}
