// Presentation times of H.264 pictures: pictures wait in decoding order and take their times
// in picture-order-count order, from an exact clock that each picture steps by its own
// duration. A group normally waits for the next sync sample; when a stream goes long without
// one (intra refresh), the pictures whose output order the decoder's reorder depth already
// fixes are timed and handed on early.
#pragma once

#include <cstdint>
#include <vector>

#include "parsers/framework/frame_sequence.h"

class CMP4BufferedSampleEx;

// Holds only samples with the parser clock (the base is private, so nothing else gets in), which
// lets the per-picture timing work without type checks.
class CH264FrameSequence : private CFrameSequenceVideo {
 public:
  using CFrameSequenceVideo::CFrameSequenceVideo;
  using CFrameSequenceVideo::Count;
  using CFrameSequenceVideo::DeliverAll;

  // Queues the picture (taking it over) under its picture order count, lasting `duration`;
  // -29, with the picture still the caller's, when the queue cannot grow.
  int32_t AddPicture(CMP4BufferedSampleEx* picture, uint64_t key, int64_t time, ClockStep duration);
  // End to end on the clock in key order; pictures settled earlier keep their times.
  void AssignTimesSequential() override;
  // Also starts the clock again at 0.
  void DiscardAll() override;
  // With more than twice reorderDepth pictures queued: times the pictures no later one can
  // precede and hands the settled ones at the front of decoding order to the sink.
  int32_t SettleBeyond(uint32_t reorderDepth);

 private:
  // Times the first `count` entries of key order, where entryAt(i) is the i-th entry in key
  // order.
  template <typename EntryAt>
  void TimeInKeyOrder(size_t count, EntryAt entryAt);

  // The entries in key order, ties in queue order; rebuilt by each settling, kept to reuse
  // its storage.
  struct Keyed {
    int64_t key;
    size_t queuePosition;
    Entry* entry;
    bool operator<(const Keyed& other) const {
      return key != other.key ? key < other.key : queuePosition < other.queuePosition;
    }
  };
  std::vector<Keyed> keyOrder;
  CFrameClock clock;  // at the end of the pictures timed so far
};

// The duration of a picture shown for `factor` frame periods (pic_struct: 1, 1.5, 2 or 3),
// counted in half periods so that every picture of a stream steps the clock at one rate;
// one period when the factor is not usable.
ClockStep H264PictureStep(ClockStep framePeriod, float factor);
