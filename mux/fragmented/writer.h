// The writer of fragmented output: the movie box with its 'mvex' goes out at the start, every
// due fragment of a stream buffer becomes one 'moof' (one 'traf' with its decode time and one
// 'trun') followed by its 'mdat', and finishing rewrites the movie box with its duration and
// appends the random-access index 'mfra'.
//
// The writer holds one fragment's samples at a time: their blocks are taken over from the
// buffer and queued as the 'mdat' payload once the 'moof' is written, never copied.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "boxes/core/tree_context.h"
#include "boxes/fragments/movie_extends_header_atom.h"
#include "boxes/fragments/movie_fragment_atom.h"
#include "boxes/fragments/movie_fragment_random_access_atom.h"
#include "boxes/fragments/track_fragment_atom.h"
#include "boxes/movie/edit_list_atom.h"
#include "boxes/movie/movie_atom.h"
#include "mux/buffers/buffers_manager.h"
#include "mux/common/host_callbacks.h"
#include "mux/fragmented/fragment_extension.h"
#include "mux/fragmented/sub_samples.h"
#include "mux/fragmented/trick_play.h"

namespace mp4mux {

// Where a serialised box goes: appended at the end of the output, or over the bytes at the
// box's file offset.
enum class BoxPlacement { kAppend, kOverwrite };

// What the writer uses of the engine that drives it.
class IFragmentedWriterHost {
 public:
  virtual CMP4BuffersManager& BuffersManager() = 0;
  // The buffers of one writing pass, chosen as for interleaved output.
  virtual bool HasDataToWrite(bool final) const = 0;
  virtual uint32_t GetPassCount(bool final) const = 0;
  virtual CMP4Buffer* GetNextBuffer(uint32_t index, bool final) = 0;
  // Lets the host read the stream again once its buffer has room.
  virtual void UpdateHold(CMP4Buffer& buffer) = 0;
  // Serialises the box (or its header alone) into an output record.
  virtual int32_t WriteBox(mp4box::CMP4BaseAtom& box, BoxPlacement placement, bool header_only) = 0;
  // Queues payload bytes appended to the output; takes the block over.
  virtual int32_t QueuePayload(SampleBlock data, uint32_t size) = 0;
  virtual uint64_t OutputPosition() const = 0;
  virtual mp4mux_printf_fn ErrorPrinter() const = 0;

 protected:
  ~IFragmentedWriterHost() = default;
};

// Modes whose fragments or finishing are not written yet refuse fragmented output: -27, with
// a message; 0 for the others.
int32_t CheckFragmentedMode(const mp4_box_settings& settings, int32_t stream_compatibility,
                            mp4mux_printf_fn err_printf);

class CFragmentedWriter {
 public:
  // The movie time base of fragmented output (100 ns).
  static constexpr uint32_t kMovieTimescale = 10000000;

  CFragmentedWriter(IFragmentedWriterHost& host, mp4box::CMP4MovieAtom& movie,
                    const mp4box::MP4TreeContext* context)
      : host_(host), movie_(movie), context_(context), sub_samples_(host.ErrorPrinter()) {}
  CFragmentedWriter(const CFragmentedWriter&) = delete;
  CFragmentedWriter& operator=(const CFragmentedWriter&) = delete;

  // The movie header of fragmented output: version 1 and the movie timescale.
  int32_t Init();
  // Adds the 'mvex' ('mehd' and a 'trex' per buffer), prepares the 'mfra' (a 'tfra' per
  // buffer and the 'mfro'), adds the per-fragment boxes of DECE CFF output (compatibility 9
  // and 10: trick play, sub-samples) after the extensions added before, and writes the
  // movie box at the output position.
  int32_t StartOutput();
  // Writes the due fragments; on the final call every sample left.
  int32_t Write(bool final);
  // Fills the 'mehd', writes the movie box again over its first place (it must keep its
  // size) and appends the 'mfra'.
  int32_t Finish();

  // Adds an extension, called after those added before it; -29 when the list cannot grow.
  int32_t AddExtension(IFragmentExtension* extension);
  // The decode time after the last sample written, largest over the tracks, 100 ns.
  int64_t LargestDecodeClock() const;
  uint32_t NextSequenceNumber() const { return sequence_; }
  // The largest 'moof' plus 'mdat' of the track written so far, in bytes; 0 before its first.
  uint64_t LargestFragmentSize(uint32_t track_id) const;

 private:
  struct TrackState {
    uint32_t timescale = 0;
    int64_t decode_clock = 0;  // 100 ns
    // The durations of every run written so far, in media ticks: the decode time of the next
    // fragment, so that it always equals what a reader sums from the runs.
    uint64_t run_ticks = 0;
    bool shift_set = false;
    int64_t shift = 0;  // added to every composition offset of the track, 100 ns
    // Video: the edit that starts the presentation at the shifted first picture; sized at
    // the start, filled as the shift and the duration become known.
    mp4box::CMP4EditListAtom* edit_list = nullptr;  // owned by the movie box
    uint32_t edit_entry = 0;
    uint64_t largest_fragment = 0;  // bytes of 'moof' and 'mdat'
  };
  struct Candidate {
    CMP4Buffer* buffer;
    GroupRecord group;
    int64_t start;
  };

  int32_t ReserveEdit(uint32_t track_id);
  int32_t SetEditDuration(const TrackState& track, uint32_t timescale);
  int32_t RunPass(bool final, bool* wrote);
  int32_t CollectCandidates(bool final, std::vector<Candidate>* candidates);
  int32_t WriteRemainders();
  // Takes up to `count` samples from the buffer and writes them as one fragment; *wrote
  // tells whether any sample was taken.
  int32_t WriteFragment(CMP4Buffer& buffer, uint32_t count, bool* wrote);
  int32_t TakeSamples(CMP4Buffer& buffer, TrackState& track, uint32_t count, std::vector<FragmentSample>* taken);
  int32_t BuildFragment(CMP4Buffer& buffer, TrackState& track, const std::vector<FragmentSample>& samples,
                        mp4box::CMovieFragmentAtom& moof);
  int32_t EmitFragment(mp4box::CMovieFragmentAtom& moof, std::vector<FragmentSample>& samples, uint64_t payload);
  TrackState* StateOf(uint32_t track_id);

  IFragmentedWriterHost& host_;
  mp4box::CMP4MovieAtom& movie_;
  const mp4box::MP4TreeContext* context_;
  std::vector<IFragmentExtension*> extensions_;  // in call order
  CTrickPlayWriter trick_play_;
  CSubSampleWriter sub_samples_;
  std::unique_ptr<mp4box::CMovieFragmentRandomAccessAtom> index_;
  mp4box::CMovieExtendsHeaderAtom* extends_header_ = nullptr;  // owned by the movie box
  std::map<uint32_t, TrackState> tracks_;                      // by track ID
  uint32_t sequence_ = 1;
  uint64_t first_movie_size_ = 0;
};

}  // namespace mp4mux
