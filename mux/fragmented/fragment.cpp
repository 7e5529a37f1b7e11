// One movie fragment: a buffer's samples become a 'moof' with one 'traf' (its 'tfhd', 'tfdt',
// one 'trun' and the 'sdtp') and an 'mdat' whose payload is the samples' own blocks. Times are
// converted from the track's running decode clock, so rounding never drifts across samples
// or fragments, and each composition offset is converted on its own.
#include <algorithm>
#include <new>

#include "boxes/core/box_settings.h"
#include "boxes/fragments/fragment_flags.h"
#include "boxes/fragments/track_fragment_random_access_atom.h"
#include "boxes/fragments/track_fragment_run_atom.h"
#include "boxes/movie/media_data_atom.h"
#include "mux/engine/status.h"
#include "mux/fragmented/writer.h"
#include "parsers/framework/media_time.h"

namespace mp4mux {
namespace {

using mp4box::FourCC;

constexpr int64_t kClockRate = 10000000;
// Composition offsets beyond this (about 107 s) are held at it, so that moving them by the
// track's shift never overflows.
constexpr int64_t kOffsetBound = INT32_MAX / 2;

template <class T>
T Clamp(__int128 value, T low, T high) {
  return static_cast<T>(value < low ? low : value > high ? high : value);
}

// round(t * timescale / 10^7), halves away from zero.
__int128 ToTicks(int64_t t, uint32_t timescale) {
  const __int128 scaled = static_cast<__int128>(t) * timescale;
  const __int128 half = kClockRate / 2;
  return scaled >= 0 ? (scaled + half) / kClockRate : -((-scaled + half) / kClockRate);
}

// Runs `call` on each extension in order; the first failure ends the run.
template <class Call>
int32_t ForEachExtension(const std::vector<IFragmentExtension*>& extensions, Call call) {
  for (IFragmentExtension* extension : extensions) {
    const int32_t status = call(*extension);
    if (status < 0) return status;
  }
  return 0;
}

template <class T>
std::unique_ptr<T> Make(const mp4box::MP4TreeContext* context) {
  return std::unique_ptr<T>(new (std::nothrow) T(context));
}

}  // namespace

int32_t CFragmentedWriter::WriteFragment(CMP4Buffer& buffer, uint32_t count, bool* wrote) {
  TrackState* track = StateOf(buffer.GetTrackId());
  if (!track) return kEngineNoMemory;
  for (uint32_t left = count; left > 0;) {
    std::vector<FragmentSample> samples;
    const int32_t taken = TakeSamples(buffer, *track, left, &samples);
    if (taken <= 0) {
      if (taken < 0) return taken;
      break;  // the queue ran out before the record's count
    }
    left -= static_cast<uint32_t>(taken);
    *wrote = true;
    if (samples.empty()) continue;  // only samples without bytes

    std::unique_ptr<mp4box::CMovieFragmentAtom> moof = Make<mp4box::CMovieFragmentAtom>(context_);
    if (!moof) return kEngineNoMemory;
    int32_t status = BuildFragment(buffer, *track, samples, *moof);
    uint64_t payload = 0;
    for (const FragmentSample& sample : samples) payload += sample.size;
    const uint64_t fragment_start = host_.OutputPosition();
    if (status >= 0) status = EmitFragment(*moof, samples, payload);
    if (status < 0) return status;
    track->largest_fragment = std::max(track->largest_fragment, host_.OutputPosition() - fragment_start);
  }
  buffer.FinishChunk();
  host_.UpdateHold(buffer);
  return 0;
}

// Takes samples from the front of the buffer, up to `count`; a video fragment also ends once
// it reaches the duration or byte cap. Returns the number of samples taken (those without
// bytes are dropped), or a negative status.
int32_t CFragmentedWriter::TakeSamples(CMP4Buffer& buffer, TrackState& track, uint32_t count,
                                       std::vector<FragmentSample>* taken) {
  const bool video = buffer.GetHandler() == FourCC("vide");
  const bool subtitles = buffer.GetHandler() == FourCC("subt");
  int64_t clock = track.decode_clock;
  int64_t duration_sum = 0;
  uint64_t bytes = 0;
  int32_t consumed = 0;
  for (uint32_t k = 0; k < count && consumed < INT32_MAX; ++k) {
    if (buffer.IsEmpty()) break;
    QueuedSample queued;
    const int32_t next = buffer.PeekWritableSample(&queued);
    if (next < 0) return next;
    ++consumed;
    if (next == 0) continue;  // no bytes: dropped
    try {
      taken->emplace_back();
      const std::vector<uint32_t>* sizes = subtitles ? buffer.GetFrontSubSampleSizes() : nullptr;
      if (sizes) taken->back().sub_sample_sizes = *sizes;
    } catch (const std::bad_alloc&) {
      return kEngineNoMemory;  // the sample stays with the buffer
    }
    FragmentSample& sample = taken->back();
    sample.data = buffer.ReleaseSample(false);
    sample.size = queued.size;
    sample.sync = queued.sync;
    sample.picture_type = queued.pictureType;
    // A sample without times lasts a frame and is presented at its decode time.
    const int64_t start = queued.start, stop = queued.stop;
    const bool timed = IsKnownTime(start) && IsKnownTime(stop);
    const int64_t duration = timed ? stop - start : buffer.GetFrameDuration();
    sample.duration = std::clamp<int64_t>(duration, 0, INT32_MAX);
    int64_t offset = 0;
    if (video && timed && __builtin_sub_overflow(start, clock, &offset)) offset = start < 0 ? INT64_MIN : INT64_MAX;
    sample.composition = std::clamp<int64_t>(offset, -kOffsetBound, kOffsetBound);
    if (clock > INT64_MAX - sample.duration) return kEngineInvalid;
    clock += sample.duration;
    duration_sum += sample.duration;
    bytes += queued.size;
    // The buffer closes open groups at the same limits; this bounds the fragments of its
    // other rules too.
    if (video && (duration_sum >= CMP4Buffer::kMaxOpenGroupDuration || bytes >= CMP4Buffer::kMaxOpenGroupBytes)) break;
  }
  return consumed;
}

int32_t CFragmentedWriter::BuildFragment(CMP4Buffer& buffer, TrackState& track,
                                         const std::vector<FragmentSample>& samples,
                                         mp4box::CMovieFragmentAtom& moof) {
  const uint32_t track_id = buffer.GetTrackId();
  const uint32_t handler = buffer.GetHandler();
  mp4box::CTrackFragmentRandomAccessAtom* index = index_->FindTrackFragmentRandomAccess(track_id);
  if (!index) return kEngineNoMemory;
  int32_t status = moof.Init();
  if (status >= 0) status = moof.SetSequenceNumber(sequence_);
  mp4box::CTrackFragmentAtom* traf = nullptr;
  mp4box::CTrackFragmentRunAtom* run = nullptr;
  mp4box::CMP4PicTypeAtom* dependency = nullptr;
  if (status >= 0) status = moof.AddTrackFragment(track_id, &traf);
  if (status >= 0) status = traf->SetDecodeTime(track.run_ticks);
  if (status >= 0) status = traf->AddTrackFragmentRun(&run);
  if (status >= 0) {
    status = ForEachExtension(extensions_, [&](IFragmentExtension& e) { return e.AddTrackFragmentChildren(*traf, buffer); });
  }
  // DECE CFF fragments carry no sample dependency box.
  if (status >= 0 && !IsDeceProfile(*context_->settings)) status = traf->AddSampleDependency(&dependency);
  if (status < 0) return status;
  ++sequence_;

  // One shift for the whole track, from its first fragment: it lifts the most negative
  // composition offset to 0, so that presentation times never jump between fragments.
  if (!track.shift_set) {
    int64_t smallest = 0;
    for (const FragmentSample& sample : samples) smallest = std::min(smallest, sample.composition);
    track.shift = -smallest;
    track.shift_set = true;
    // The presentation starts where the shift put the first picture.
    if (track.edit_list) {
      mp4box::MP4EditEntry edit = *track.edit_list->GetEntry(track.edit_entry);
      edit.mediaTime = Clamp<int64_t>(ToTicks(track.shift, track.timescale), 0, INT64_MAX);
      status = track.edit_list->SetEntry(track.edit_entry, edit);
      if (status < 0) return status;
    }
  }

  const bool video = handler == FourCC("vide");
  const uint64_t moof_offset = host_.OutputPosition();
  for (uint32_t k = 0; k < samples.size(); ++k) {
    const FragmentSample& sample = samples[k];
    const int64_t clock = track.decode_clock;
    const __int128 decode_ticks = ToTicks(clock, track.timescale);
    mp4box::TrackRunEntry entry;
    entry.duration = Clamp<uint32_t>(ToTicks(clock + sample.duration, track.timescale) - decode_ticks, 0, UINT32_MAX);
    entry.size = sample.size;
    entry.flags = mp4box::FragmentSampleFlags(handler, sample.sync);
    const int32_t offset = Clamp<int32_t>(
        ToTicks(clock + sample.composition + track.shift, track.timescale) - decode_ticks, INT32_MIN, INT32_MAX);
    entry.compositionOffset = static_cast<uint32_t>(offset);
    status = run->AddSample(entry);
    if (status >= 0 && dependency) status = dependency->AddEntry(mp4box::FragmentDependencyFlags(handler, sample.picture_type));
    if (status >= 0) {
      status = ForEachExtension(extensions_, [&](IFragmentExtension& e) { return e.AddSampleInfo(*traf, k, sample); });
    }
    // Random access: every video sync sample, and the first sample of other fragments.
    if (status >= 0 && (video ? sample.sync : k == 0)) {
      const uint64_t time = Clamp<uint64_t>(decode_ticks + offset, 0, UINT64_MAX);
      status = index->AddEntry({moof_offset, time, 1, 1, k + 1});
    }
    if (status < 0) return status;
    track.decode_clock = clock + sample.duration;
    track.run_ticks += entry.duration;
  }
  return 0;
}

int32_t CFragmentedWriter::EmitFragment(mp4box::CMovieFragmentAtom& moof, std::vector<FragmentSample>& samples,
                                        uint64_t payload) {
  std::unique_ptr<mp4box::CMP4MediaDataAtom> media = Make<mp4box::CMP4MediaDataAtom>(context_);
  if (!media) return kEngineNoMemory;
  // The 64-bit size field only when the payload does not fit the 32-bit one.
  media->SetDataSize(payload, payload > UINT32_MAX - 8);
  int32_t status = moof.FinalizeTrackFragments();
  if (status >= 0) status = ForEachExtension(extensions_, [&](IFragmentExtension& e) { return e.FixOffsets(moof); });
  if (status >= 0) status = moof.CalculateSize();
  if (status >= 0) status = moof.SetDataOffsets(media->GetHeaderSize());
  if (status < 0) return status;
  moof.SetFileOffset(host_.OutputPosition());
  status = host_.WriteBox(moof, BoxPlacement::kAppend, false);
  if (status >= 0) status = host_.WriteBox(*media, BoxPlacement::kAppend, true);
  for (FragmentSample& sample : samples) {
    if (status < 0) break;
    status = host_.QueuePayload(std::move(sample.data), sample.size);
  }
  return status;
}

}  // namespace mp4mux
