// Video under time control: samples are held from one sync sample to the next, made to follow
// each other in presentation order, re-timed by the shifts the audio streams announced, and
// handed on in their arrival order once a time at or past the next sync sample is announced.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "mux/buffers/time_control_buffer.h"

namespace time_control {

class CVideoTimeControlBuffer : public CTimeControlBuffer {
 public:
  // Besides the limits of open groups (kMaxOpenGroupDuration, kMaxOpenGroupBytes): held
  // samples with one start are keyed one after the other, which this count keeps cheap.
  static constexpr size_t kMaxHeldSamples = 8192;

  using CTimeControlBuffer::CTimeControlBuffer;
  ~CVideoTimeControlBuffer() override;

  // Holds the sample under its start (the next free one when taken). 0, or a status kept
  // from the announce path or from re-timing; -29 leaves the sample with the parser.
  int32_t AddSample(CMP4BufferedSample* sample) override;
  // Flushes the parser and hands on everything held. A status of re-timing, or -29 when
  // memory ran out and samples were lost.
  int32_t EndOfStream() override;
  // Hands on the samples that arrived before the latest sync sample starting at or before
  // `time`, once at least three are held.
  void SetReferenceTime(const int64_t* time) override;
  bool IsEmpty() const override { return incoming.empty() && CMP4Buffer::IsEmpty(); }
  // Counts the held samples too, so that the reading pace sees how far the stream has come.
  int64_t GetTotalDuration() const override;

  size_t GetWithheldCount() const { return incoming.size(); }

 private:
  struct Held {
    CMP4BufferedSample* sample;  // owned
    uint64_t index;              // arrival order
    int64_t arrivalDuration;     // what the sample counts for while held
  };

  // `start`, or the next later start no held sample has.
  int64_t FreeKey(int64_t start) const;
  bool OverLimit() const;
  int32_t ReleaseUpTo(int64_t time);
  // Moves the samples that arrived before the one numbered `cut` into the group; false when
  // the group cannot take them (nothing moves).
  bool MoveBefore(uint64_t cut);
  // Re-times the group and hands it on.
  int32_t Process(bool final);
  // Durations of the group's samples, made back to back and corrected.
  int32_t Retime(bool final, std::vector<int64_t>* lengths);
  // The duration of the group's last sample.
  int64_t LastLength(const Held& last) const;
  int32_t ApplyCorrection(const Correction& correction, const std::vector<int64_t>& starts,
                          std::vector<int64_t>* lengths) const;
  int32_t Release();

  std::map<int64_t, Held> incoming;  // by start
  std::vector<Held> group;           // being re-timed, by start
  uint64_t nextSampleIndex = 0;
  int64_t previousStart = kMissingTime;  // start of the last sample that arrived
  uint64_t incomingBytes = 0;
  int64_t incomingDuration = 0;
  bool started = false;  // a group went out: the next begins at lastEnd
};

}  // namespace time_control
