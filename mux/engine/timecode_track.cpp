// QuickTime output with a timecode start: a timecode track beside the video, set up at the
// start of finishing as a host-described stream with one sample, the start frame.
#include <cmath>
#include <cstdint>

#include "mux/engine/engine.h"

namespace mp4mux {
namespace {

using mp4box::FourCC;

constexpr int64_t kTicksPerSecond = 10000000;  // 100-ns units
constexpr uint32_t kTimecodeHeight = 20;
// The kind code a timecode record carries in place of configuration bytes.
constexpr uint32_t kTimecodeRecordKind = 4;

}  // namespace

// Derives a whole number of frames per second from the video, then registers the track and pushes
// its only sample. An unsuitable video or start returns 0, with a warning if the host takes them,
// so finishing goes on without the track.
int32_t CMP4MuxerEngine::AddTimecodeTrack() {
  const int64_t start = box_settings_.timecodeStart;
  const mp4box::CMP4TrackAtom* video = movie_->FindTrackByHandler(FourCC("vide"));
  CMP4Buffer* video_buffer = video ? manager_->GetBuffer(static_cast<uint32_t>(video->GetTrackID())) : nullptr;
  const char* refused = nullptr;
  uint64_t frame_ticks = 0, frames_per_second = 0;
  if (!video_buffer || !video->GetTrackHeader()) {
    refused = "no video track";
  } else if (start < 0) {
    refused = "negative start";
  } else {
    const uint32_t timescale = video->GetMediaTimescale();
    const int64_t frame = video_buffer->GetFrameDuration();
    if (timescale != 0 && frame > 0) {
      // Rounding up makes good a frame duration cut to whole 100-ns units: 333666 at timescale
      // 30000 gives 1000.998, so 1001 ticks, and the rate below becomes 31000 / 1001, so 30.
      frame_ticks = static_cast<uint64_t>(std::ceil(static_cast<double>(frame) * timescale / kTicksPerSecond));
    }
    // Zero ticks must stop here, before the division below; a video no longer than one frame is
    // refused too.
    if (frame_ticks == 0 || video_buffer->GetTotalDuration() <= frame) {
      refused = "the video has no frame rate";
    } else {
      frames_per_second = (timescale + frame_ticks - 1) / frame_ticks;
      // The start counts seconds: 3600 at 30 frames per second is frame 108000, a number the
      // sample holds in four bytes.
      if (frames_per_second > 0xFF || static_cast<uint64_t>(start) * frames_per_second > UINT32_MAX) {
        refused = "start frame out of range";
      }
    }
  }
  if (refused) {
    if (owner_.Callbacks().wrn_printf) owner_.Callbacks().wrn_printf("No timecode track: %s\n", refused);
    return 0;
  }

  mp4_stream_info record{};
  record.handler = FourCC("tmcd");
  record.codec = FourCC("tmcd");
  record.rate = video->GetMediaTimescale();
  record.timecode_frame_duration = static_cast<uint32_t>(frame_ticks);
  record.timecode_fps = static_cast<uint32_t>(frames_per_second);
  record.width = video->GetTrackHeader()->GetWidth();
  record.height = kTimecodeHeight;
  // The configuration pointer stays null, which makes StreamRecord::Assign keep this number as a
  // kind code.
  record.configuration_size = kTimecodeRecordKind;
  uint32_t track_id = 0;
  int32_t status = AddStreamInfo(record, &track_id);
  if (status < 0) return status;
  const uint32_t first_frame = static_cast<uint32_t>(static_cast<uint64_t>(start) * frames_per_second);
  // Most significant byte first: 108000 becomes 00 01 A5 E0.
  const uint8_t sample[4] = {uint8_t(first_frame >> 24), uint8_t(first_frame >> 16), uint8_t(first_frame >> 8),
                             uint8_t(first_frame)};
  status = manager_->Push(track_id, sample, sizeof sample, 0, video_buffer->GetTotalDuration(), 0, nullptr);
  if (status < 0) return status;
  // No input follows the one sample, so the stream is ended before the flush.
  stream_ended_[track_id] = true;
  status = manager_->SetEnded(track_id);
  return status < 0 ? status : manager_->FlushAll();
}

}  // namespace mp4mux
