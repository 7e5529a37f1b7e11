// Track numbering: each mode numbers its video, audio and other tracks in its own way.
#pragma once

#include <cstdint>
#include <vector>

#include "boxes/core/box_settings.h"
#include "mux/muxer/mux_engine.h"

namespace mp4mux {

class TrackIdAllocator {
 public:
  // Reads the mode flags of `settings` at each call.
  explicit TrackIdAllocator(const mp4_box_settings& settings) : settings_(settings) {}

  // Counts a track of `handler` as set up and writes its number into *track_id; modes that
  // do not number a kind leave *track_id as it is. In the generic numbering a `reserved`
  // number (from Reserve) is used as it is.
  int32_t Assign(uint32_t handler, uint32_t* track_id, uint32_t reserved = 0);
  // The generic numbering hands a stream its number when it first shows up, so that a
  // stream recognised later than the one behind it keeps its place. 0 in the other modes.
  uint32_t Reserve();
  // A number the host gave its stream's record: the generic numbering passes over it from now
  // on. False when that numbering already handed it out or another record claimed it (two
  // tracks would share it); the other modes keep their numbers and always take it.
  bool Claim(uint32_t track_id);
  TrackCounts Counts() const { return counts_; }
  // Numbering starts again for a new file.
  void Reset();

 private:
  static constexpr uint32_t kFirstIsmaVideo = 201;
  static constexpr uint32_t kFirstIsmaAudio = 101;
  // ISMA output numbers its scene and object descriptor tracks 1 and 2.
  static constexpr uint32_t kFirstIsmaOther = 3;

  const mp4_box_settings& settings_;
  bool Generic() const;
  // The generic numbering's next number that no record claimed.
  uint32_t NextGeneric();
  bool Claimed(uint32_t track_id) const;

  TrackCounts counts_;
  uint32_t last_generic_ = 0;  // highest number the generic numbering handed out
  std::vector<uint32_t> claimed_;  // numbers given by host records
  uint32_t next_isma_video_ = kFirstIsmaVideo;
  uint32_t next_isma_audio_ = kFirstIsmaAudio;
  uint32_t next_isma_other_ = kFirstIsmaOther;
};

}  // namespace mp4mux
