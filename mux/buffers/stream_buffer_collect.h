// The video buffer of the smooth-streaming profiles: samples are collected and regrouped into
// fragments of one to three seconds that start at sync samples, before they reach the queue.
#pragma once

#include <deque>

#include "mux/buffers/stream_buffer.h"

class CCollectBuffered : public CMP4Buffer {
 public:
  static constexpr int64_t kMinFragment = 10000000;        // 1 s
  static constexpr int64_t kMaxFragment = 30030000;        // 3.003 s
  static constexpr int64_t kRegroupAfter = 60060001;       // just over 6.006 s

  using CMP4Buffer::CMP4Buffer;
  ~CCollectBuffered() override;

  int32_t AddSample(CMP4BufferedSample* sample) override;
  int32_t EndOfStream() override;
  bool IsEmpty() const override { return collected.empty() && CMP4Buffer::IsEmpty(); }

 private:
  bool Collects() const;
  // Chooses fragments among the collected sync samples, moving the last cut when the next
  // fragment would last under 1 s; -25 when the first would last under 1 s or over 3.003 s.
  int32_t Regroup();
  // Hands the collected samples before `end` (all when null) to the queue as one fragment.
  int32_t HandOver(const CMP4BufferedSample* end);

  std::deque<CMP4BufferedSample*> collected;  // owned until handed over
  GroupRecord collectedGroup;
  std::deque<const CMP4BufferedSample*> syncEntries;
};
