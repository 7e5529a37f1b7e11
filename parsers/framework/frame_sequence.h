// Frame sequences: cut frames wait here until their times can be settled together, then go
// to the owner in one batch. The base holds the queue and the delivery; the video and audio
// sequences add the time rules.
#pragma once

#include <cstddef>
#include <cstdint>

#include "parsers/framework/frame_clock.h"
#include "parsers/framework/front_queue.h"

class CMP4BufferedSample;
class CParserCallBack;

class CFrameSequenceBase {
 public:
  struct Entry {
    uint64_t key;
    int64_t time;      // 100 ns
    int64_t duration;  // 100 ns
    CMP4BufferedSample* sample;  // owned while queued
    uint64_t arrival;  // queue order, the tie-break of the key orders
    ClockStep step;    // the exact duration, for sequences timed on an exact clock; else empty
  };

  explicit CFrameSequenceBase(CParserCallBack* sink) : sink(sink) {}
  virtual ~CFrameSequenceBase();
  CFrameSequenceBase(const CFrameSequenceBase&) = delete;
  CFrameSequenceBase& operator=(const CFrameSequenceBase&) = delete;

  // Discards this sequence's own entries and takes over other's entries, clock, sink and tag.
  virtual void MoveFrom(CFrameSequenceBase& other);
  // Queues the sample (taking it over) and returns 0; -29, with the sample still the
  // caller's, when the queue cannot grow.
  virtual int32_t Add(CMP4BufferedSample* sample, uint64_t key, int64_t time, int64_t duration);
  // Hands every queued sample to the sink in queue order; the first negative status of the
  // sink is returned after all are handed over. A sample the sink refuses with -29 stops the
  // delivery: it and the ones after it stay queued.
  virtual int32_t DeliverAll();
  virtual void AssignTimesSequential() = 0;
  virtual void AssignTimesFromMarks(int64_t endTime) = 0;
  // Deletes every queued sample and restarts the clock.
  virtual void DiscardAll();
  virtual void SetTag(uint64_t value) { tag = value; }
  virtual uint64_t GetTag() const { return tag; }
  virtual bool HasKey(uint32_t) const { return false; }
  virtual uint32_t Count() const { return static_cast<uint32_t>(entries.size()); }

 protected:
  // Hands the oldest `count` entries to the sink and removes them (as DeliverAll).
  int32_t DeliverFront(size_t count);
  // Sorts the entries by signed key, equal keys in queue order; RestoreQueueOrder undoes it.
  void SortByKey();
  void RestoreQueueOrder();

  FrontQueue<Entry> entries;
  int64_t runningTime = 0;
  uint64_t tag = 0;
  int64_t lastStart = 0;
  int64_t lastStop = 0;
  CParserCallBack* sink;
  uint64_t arrivals = 0;
};

class CFrameSequenceVideo : public CFrameSequenceBase {
 public:
  using CFrameSequenceBase::CFrameSequenceBase;
  // Presentation order: times run end to end from the running time, in key order.
  void AssignTimesSequential() override;
  // Decode order from the frames' own times: each frame, in key order, ends where the next
  // begins; the last one ends at endTime.
  void AssignTimesFromMarks(int64_t endTime) override;
  bool HasKey(uint32_t key) const override;
};

class CFrameSequenceAudio : public CFrameSequenceBase {
 public:
  using CFrameSequenceBase::CFrameSequenceBase;
  int32_t Add(CMP4BufferedSample* sample, uint64_t key, int64_t time, int64_t duration) override;
  // End to end from the time of the entry the previous batch kept.
  void AssignTimesSequential() override;
  // From the frames' mark times; each frame ends where the next begins (endTime unused).
  void AssignTimesFromMarks(int64_t endTime) override;
  void DiscardAll() override;
  int32_t DeliverAll() override;
  // Hands every entry but the last to the sink; the last one's end is the next frame's start.
  int32_t DeliverAllButLast();

 private:
  int64_t lastDuration = 0;
  int64_t nextTime = 0;
  // The first entry was timed by an earlier batch: it was kept for the next frame's start,
  // or the sink refused it and the ones after it.
  bool frontTimed = false;
};
