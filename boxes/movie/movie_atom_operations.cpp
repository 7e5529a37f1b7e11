// Operations of the movie box by track ID: lookup and creation, set-up from a stream
// description, per-track setters, sample intake, and the finishing passes over all tracks.
#include "boxes/movie/movie_atom.h"

#include <new>

#include "boxes/core/box_settings.h"
#include "boxes/core/box_time.h"
#include "boxes/movie/display_size.h"
#include "boxes/movie/free_space_atom.h"
#include "boxes/movie/handler_reference_atom.h"
#include "boxes/movie/media_header_atom.h"
#include "boxes/movie/media_information_atom.h"
#include "boxes/sample_tables/sample_table_atom.h"

namespace mp4box {

namespace {

// Ticks per second, which makes one tick 100 nanoseconds.
constexpr uint32_t kFragmentedTimescale = 10000000;

// a × b / c in 64 bits; 0 for a zero divisor.
uint64_t ScaleBy(uint64_t a, uint64_t b, uint64_t c) {
  if (c == 0) return 0;
  // The 128-bit product cannot overflow, and the division rounds down: 16 × 1080 / 9 gives 1920.
  return static_cast<uint64_t>((static_cast<unsigned __int128>(a) * b) / c);
}

// A double count of ticks or bits as an unsigned integer; 0 when not finite or negative,
// saturated at the top.
uint64_t ToUnsigned(double value) {
  // Written as a negation so that NaN, for which the comparison is false, gives 0 as well.
  if (!(value > 0.0)) return 0;
  // As a double the literal is 2^64, so the cast below sees only values that fit; converting a
  // larger one would be undefined.
  if (value >= 18446744073709551615.0) return UINT64_MAX;
  return static_cast<uint64_t>(value);
}

}  // namespace

// ---- lookup ----

CMP4TrackAtom* CMP4MovieAtom::GetTrack(uint32_t trackId, bool create) {
  for (CMP4TrackAtom* track : tracks_) {
    if (track->GetTrackHeader() && track->GetTrackHeader()->GetTrackID() == trackId) return track;
  }
  // AddTrack returns only a status, so the new track is found again by its ID below. Before that
  // it is entered in the object descriptor, if the movie has one, and the next track ID is brought
  // up to date.
  if (!create || AddTrack(trackId, nullptr) < 0) return nullptr;
  if (objectDescriptor_ != nullptr && objectDescriptor_->AddTrackID(trackId) < 0) return nullptr;
  UpdateNextTrackID();
  CMP4TrackAtom* track = GetTrack(trackId, false);
  if (track != nullptr && Settings().fragmented) {
    // Version 1 headers hold their times and durations in 64 bits.
    track->GetTrackHeader()->SetVersion(1);
    if (track->GetMediaHeader()) track->GetMediaHeader()->SetVersion(1);
  }
  return track;
}

int32_t CMP4MovieAtom::UpdateNextTrackID() {
  if (tracks_.empty()) return kNothingToDo;
  if (movieHeader_ == nullptr) return kNoMemory;
  uint32_t largest = 0;
  for (CMP4TrackAtom* track : tracks_) {
    if (track->GetTrackHeader() && track->GetTrackHeader()->GetTrackID() > largest) {
      largest = track->GetTrackHeader()->GetTrackID();
    }
  }
  // Gaps between the IDs are not reused: tracks 1, 2 and 5 give 6. After 0xFFFFFFFF there is no
  // higher ID, and the field is set to 0.
  movieHeader_->SetNextTrackID(largest == 0xFFFFFFFFu ? 0 : largest + 1);
  return kOk;
}

CMP4TrackAtom* CMP4MovieAtom::GetFirstTrack() {
  cursor_ = 0;
  return tracks_.empty() ? nullptr : tracks_[0];
}

// Steps the cursor that GetFirstTrack resets. With two tracks, GetFirstTrack gives the first, then
// this gives the second, then null, then the first again. A loop has to begin with GetFirstTrack,
// because from a cursor of 0 this method gives the second track. The cursor is shared by all
// callers, so nested loops would disturb each other.
CMP4TrackAtom* CMP4MovieAtom::GetNextTrack() {
  if (tracks_.empty()) return nullptr;
  if (cursor_ >= tracks_.size()) {  // past the last track: start again at the first
    cursor_ = 0;
    return tracks_[0];
  }
  return ++cursor_ < tracks_.size() ? tracks_[cursor_] : nullptr;
}

// With several tracks of the same handler, the one placed first wins.
CMP4TrackAtom* CMP4MovieAtom::FindTrackByHandler(uint32_t handlerType) const {
  for (CMP4TrackAtom* track : tracks_) {
    if (track->GetHandler() && track->GetHandler()->GetHandlerType() == handlerType) return track;
  }
  return nullptr;
}

// ---- set-up ----

int32_t CMP4MovieAtom::SetupTrack(const MP4TrackSetup& setup) {
  // Creates the track when the ID is new, so a failure further down leaves it in the movie, partly
  // set up.
  CMP4TrackAtom* track = GetTrack(setup.trackId, true);
  if (track == nullptr || track->GetMedia() == nullptr) return kNoMemory;
  CMP4MediaHeaderAtom* mediaHeader = track->GetMediaHeader();
  CMP4HandlerReferenceAtom* handler = track->GetHandler();
  CMP4MediaInformationAtom* information = track->GetMediaInformation();
  CMP4TrackHeaderAtom* trackHeader = track->GetTrackHeader();
  CMP4SampleDescriptionAtom* description = track->GetSampleDescription();
  if (!mediaHeader || !handler || !information || !description) return kNoMemory;

  if (setup.language != 0) mediaHeader->SetLanguage(setup.language);
  // The codec decides the handler; the stream's handler type is tried only when the codec leaves
  // it at 0.
  int32_t status = handler->SetHandlerForType(setup.codec, 0);
  if (status >= 0 && handler->GetHandlerType() == 0) status = handler->SetHandlerForType(setup.handlerType, 0);
  if (status < 0) return status;
  if (handler->GetHandlerType() == 0) return kNothingToDo;  // no handler for this stream
  status = information->SetMediaHandler(setup.handlerType);
  if (status < 0) return status;

  if (setup.handlerType == FourCC("soun")) {
    trackHeader->SetVolume(1.0f);
  } else {
    trackHeader->SetVolume(0.0f);
    // The layer is a signed 16-bit field, so 0xFFFF is -1, which places subtitles in front of
    // video at layer 0.
    if (setup.handlerType == FourCC("subt")) trackHeader->SetLayer(0xFFFF);
  }

  if (context_->sampleEntryBuilder == nullptr) return kNoMemory;
  // This has to come before entry 1 is fetched, since the timescale, rate and display size below
  // are taken from that entry.
  status = context_->sampleEntryBuilder->BuildSampleEntry(*description, setup);
  if (status < 0) return status;

  // The AVC configuration's rate value is what the track reports as its media rate: the
  // input video timescale when the host gives one, replaced by the rate of a known frame rate.
  const mp4_box_settings& s = Settings();
  CH264SpecificBoxAtom* avcC = description->GetAvcConfig();
  // The bounds keep the conversion to 32 bits in range and leave out a value of 0.
  if (avcC != nullptr && s.inputVideoTimescale >= 1.0 && s.inputVideoTimescale < 4294967296.0) {
    avcC->SetRate(static_cast<uint32_t>(s.inputVideoTimescale));
  }
  SampleEntryRecord* entry = description->GetEntry(1);
  if (entry == nullptr) return kNoMemory;
  // This local ends up in the media header, and it can part from the entry's own timescale further
  // down.
  uint32_t timescale = entry->timescale;
  if (setup.handlerType == FourCC("vide") && s.videoRateNumerator != 0 && s.videoRateDenominator != 0) {
    entry->timescale = s.videoRateNumerator;
    if (avcC != nullptr) {
      const double rate = double(s.videoRateNumerator) / s.videoRateDenominator;
      avcC->SetRate(TimescaleFromFrameRate(rate, s, s.videoRateNumerator, s.videoRateDenominator));
    }
    timescale = s.videoRateNumerator;
  }
  // Taken before the fragmented timescale replaces the local. For video at 24000/1001 the entry's
  // rate and timescale are both 24000, while the media header gets 24000, or 10000000 in
  // fragmented output outside the DECE profile.
  entry->rate = static_cast<float>(timescale);
  if (s.fragmented && !IsDeceProfile(s)) timescale = kFragmentedTimescale;
  mediaHeader->SetTimescale(timescale);
  return ApplyDisplaySize(setup, *entry, *trackHeader);
}

// Chooses the size at which the track is shown, first match first: the DECE table, the display
// aspect ratio of the set-up, the sample spacing of the entry, else the coded size. The second and
// third change only the width. At 720 × 576, a display aspect of 16:9 gives 576 × 16 / 9 = 1024,
// and a spacing of 16:15 gives 720 × 16 / 15 = 768.
int32_t CMP4MovieAtom::ApplyDisplaySize(const MP4TrackSetup& setup, const SampleEntryRecord& entry,
                                        CMP4TrackHeaderAtom& header) {
  uint64_t width = entry.width;
  uint32_t height = entry.height;
  if (IsDeceProfile(Settings())) {
    uint32_t displayWidth = 0, displayHeight = 0;
    GetDisplaySize(entry.width, entry.height, GetFrameRateClass(setup.rate),
                   static_cast<uint8_t>(entry.aspectRatioIdc), &displayWidth, &displayHeight);
    width = displayWidth;
    height = displayHeight;
  } else if (setup.displayAspectNumerator != 0 && setup.displayAspectDenominator != 0) {
    width = ScaleBy(setup.displayAspectNumerator, height, setup.displayAspectDenominator);
  } else if (entry.aspectRatioIdc != 0 && entry.hSpacing != 0 && entry.vSpacing != 0) {
    width = ScaleBy(entry.hSpacing, width, entry.vSpacing);
  }
  // The track header stores whole pixels in 16 bits, and the scaling above can go beyond that. The
  // header is left unchanged in that case.
  if (width > 0xFFFF) return kInvalid;
  header.SetDimensions(static_cast<uint32_t>(width), height);
  return kOk;
}

// ---- setters ----

int32_t CMP4MovieAtom::SetTrackSampleFlags(uint32_t trackId, bool constantDuration, bool constantSize) {
  CMP4TrackAtom* track = GetTrack(trackId, true);
  CMP4SampleTableAtom* table = track ? track->GetSampleTable() : nullptr;
  if (!table || !table->GetTimeToSample() || !table->GetSampleToChunk() || !table->GetSampleSize()) {
    return kNoMemory;
  }
  // Only allocation failures matter here: a track without chunks or with varying deltas or
  // sizes is written as it is.
  int32_t status = table->GetTimeToSample()->CloseRun();
  if (status >= 0 && constantDuration) table->GetTimeToSample()->CollapseConstantDelta(true);
  // A true constantSize needs no call; only false changes the sample size table.
  if (status >= 0 && !constantSize) status = table->GetSampleSize()->SetConstantSize(false);
  return status == kNoMemory ? status : kOk;
}

// Sets the average and maximum bit rates of the sample description. One million bytes over 8
// seconds give an average of 1000000 bits per second.
int32_t CMP4MovieAtom::SetTrackBitrate(uint32_t trackId, double seconds, uint64_t bytes, uint32_t maxBitrate) {
  CMP4TrackAtom* track = GetTrack(trackId, true);
  if (!track || !track->GetTrackHeader() || !track->GetMediaHeader() || !track->GetSampleDescription()) {
    return kNoMemory;
  }
  // No bytes means nothing was measured, so the rates already present stay as they are.
  if (bytes == 0) return kOk;
  // Without a positive length the average is 0, but maxBitrate is still passed on.
  const uint64_t average = seconds > 0.0 ? ToUnsigned(static_cast<double>(bytes) * 8.0 / seconds) : 0;
  track->GetSampleDescription()->SetBitrates(average > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(average),
                                             maxBitrate);
  return kOk;
}

// Does not create tracks: an unknown ID gives kNoMemory. The first entry's rate and the media
// header are set to the same value so that they agree.
int32_t CMP4MovieAtom::SetTrackTimescale(uint32_t trackId, uint32_t timescale) {
  CMP4TrackAtom* track = GetTrack(trackId, false);
  if (!track || !track->GetMediaHeader() || !track->GetSampleDescription()) return kNoMemory;
  track->GetSampleDescription()->SetFirstEntryRate(timescale);
  track->GetMediaHeader()->SetTimescale(timescale);
  return kOk;
}

// Does not create tracks either. Both limits are checked before the first write, so a refused size
// changes neither the track header nor the sample entry.
int32_t CMP4MovieAtom::SetTrackDimensions(uint32_t trackId, uint32_t width, uint32_t height) {
  CMP4TrackAtom* track = GetTrack(trackId, false);
  if (!track || !track->GetTrackHeader() || !track->GetSampleDescription()) return kNoMemory;
  if (width > 0xFFFF || height > 0xFFFF) return kInvalid;
  track->GetTrackHeader()->SetDimensions(width, height);
  track->GetSampleDescription()->SetFirstEntrySize(static_cast<uint16_t>(width), static_cast<uint16_t>(height));
  return kOk;
}

// Prepares a track, creating it if needed, for streams that have no media header of their own
// kind. 'odsm' and 'sdsm' get 'nmhd', and 'gmhd' gets 'gmhd'. For other handler types only the
// track header version and the next track ID are updated.
int32_t CMP4MovieAtom::AddNullMediaHeader(uint32_t trackId, uint32_t handlerType) {
  CMP4TrackAtom* track = GetTrack(trackId, true);
  if (!track || !track->GetTrackHeader()) return kNoMemory;
  track->GetTrackHeader()->SetVersion(1);
  uint32_t headerType = 0;
  if (handlerType == FourCC("gmhd")) headerType = FourCC("gmhd");
  if (handlerType == FourCC("odsm") || handlerType == FourCC("sdsm")) headerType = FourCC("nmhd");
  if (headerType != 0) {
    if (!track->GetMediaInformation() || !track->GetHandler()) return kNoMemory;
    int32_t status = track->GetMediaInformation()->SetMediaHandler(headerType);
    if (status >= 0) status = track->GetHandler()->SetHandlerForType(handlerType, 0);
    if (status < 0) return status;
  }
  return UpdateNextTrackID();
}

// ---- samples ----

int32_t CMP4MovieAtom::AddSample(uint32_t trackId, uint32_t sampleNumber, uint64_t offset, uint64_t syncOffset,
                                 uint32_t size, double duration, bool newChunk, uint32_t dependency,
                                 uint32_t pcmFrameSize) {
  CMP4TrackAtom* track = GetTrack(trackId, true);
  CMP4SampleTableAtom* table = track ? track->GetSampleTable() : nullptr;
  if (table == nullptr) return kNoMemory;
  // The table takes `dependency` before `newChunk`, the reverse of this method's order. Both types
  // convert to each other silently, so a swap would still compile.
  return table->AddSample(sampleNumber, offset, syncOffset, size, duration, dependency, newChunk, pcmFrameSize);
}

// Gives the composition offsets of a track to its offset box, which is requested from the sample
// table first. The offsets are scaled by the timescale of the sample entry, not by that of the
// media header, so SetupTrack has to have set the entry.
int32_t CMP4MovieAtom::AddSampleRuns(uint32_t trackId, const std::vector<MP4CompositionSample>& runs) {
  CMP4TrackAtom* track = GetTrack(trackId, true);
  CMP4SampleTableAtom* table = track ? track->GetSampleTable() : nullptr;
  const SampleEntryRecord* entry = track ? track->GetSampleEntry(1) : nullptr;
  if (table == nullptr || entry == nullptr) return kNoMemory;
  CMP4CompositionTimeToSampleAtom* box = nullptr;
  int32_t status = table->RequireCompositionOffset(&box);
  return status < 0 ? status : box->SetSampleOffsets(runs, entry->timescale);
}

// ---- finishing ----

int32_t CMP4MovieAtom::FinishTracks() {
  // Durations flow from the sample tables to the media headers, then to the track headers, then to
  // the movie header. A failure part way leaves the earlier tracks updated.
  if (movieHeader_ == nullptr) return kNoMemory;
  uint64_t movieDuration = 0;
  for (CMP4TrackAtom* track : tracks_) {
    CMP4SampleTableAtom* table = track->GetSampleTable();
    if (!track->GetMediaHeader() || !track->GetTrackHeader() || !table || !table->GetTimeToSample()) {
      return kNoMemory;
    }
    uint64_t mediaDuration = table->GetTimeToSample()->GetTotalDuration();
    // A track whose samples add up to no time counts one tick per sample.
    if (mediaDuration == 0 && table->GetSampleSize()) mediaDuration = table->GetSampleSize()->GetSampleCount();
    const uint32_t mediaRate = track->GetSampleRateOrTimescale();
    // Converts media ticks to movie ticks, rounding to the nearest. With a movie timescale of 600
    // and a media rate of 48000, 1024 media ticks are 12.8 movie ticks, and adding 0.5 before the
    // cut gives 13. A rate of 0 gives 0 instead of a division by zero.
    const uint64_t trackDuration =
        mediaRate == 0 ? 0
                       : ToUnsigned(double(movieHeader_->GetTimescale()) / mediaRate * double(mediaDuration) + 0.5);
    track->GetMediaHeader()->SetDuration(mediaDuration);
    track->GetTrackHeader()->SetDuration(trackDuration);
    if (trackDuration > movieDuration) movieDuration = trackDuration;
  }
  // The movie lasts as long as its longest track.
  movieHeader_->SetDuration(movieDuration);
  return UpdateNextTrackID();
}

int32_t CMP4MovieAtom::AddStartEdits(bool everyTrack) {
  for (CMP4TrackAtom* track : tracks_) {
    const CMP4SampleTableAtom* table = track->GetSampleTable();
    if (table == nullptr) return kNoMemory;
    const uint64_t delay = table->GetEarliestPresentationTime();
    if (delay == 0 && !everyTrack) continue;  // starts at 0 already: no edit
    // The media time of an edit is signed, so a larger delay would turn negative in the cast
    // below.
    if (delay > uint64_t(INT64_MAX)) return kInvalid;
    // The segment length is the track duration that FinishTracks stored, hence the required order.
    const int32_t status = track->AddEdit(track->GetTrackDuration(), static_cast<int64_t>(delay), nullptr);
    if (status < 0) return status;
  }
  return kOk;
}

// The template is defined here because its callers are in this file; a use from another source
// file would not find the body. The first failure ends the loop, and tables already visited keep
// their changes.
template <class Operation>
int32_t CMP4MovieAtom::ForEachSampleTable(Operation operation) {
  for (CMP4TrackAtom* track : tracks_) {
    CMP4SampleTableAtom* table = track->GetSampleTable();
    if (table == nullptr) return kNoMemory;
    int32_t status = operation(*table);
    if (status < 0) return status;
  }
  return kOk;
}

// The lambda returns kOk because the loop tests a status after each table.
int32_t CMP4MovieAtom::ResetSampleTables() {
  return ForEachSampleTable([](CMP4SampleTableAtom& table) {
    table.ResetTables();
    return kOk;
  });
}

int32_t CMP4MovieAtom::CheckLargeOffsets(uint64_t offset) {
  return ForEachSampleTable([offset](CMP4SampleTableAtom& table) { return table.CheckLargeOffset(offset); });
}

// Chunk offsets are positions in the file, so they must move by the same amount as the media data
// does.
int32_t CMP4MovieAtom::ShiftChunkOffsets(uint64_t delta) {
  return ForEachSampleTable([delta](CMP4SampleTableAtom& table) { return table.ShiftChunkOffsets(delta); });
}

// Replaces the movie duration only, in movie ticks. FinishTracks sets it as well, so a value meant
// to last has to be set after that call.
int32_t CMP4MovieAtom::SetDuration(uint64_t duration) {
  if (movieHeader_ == nullptr) return kNoMemory;
  movieHeader_->SetDuration(duration);
  return kOk;
}

// Works with the container's own size calculation, as there is no reserved size to meet yet. A
// movie of 10000 bytes gets a 'free' payload of 13000, so 23000 bytes plus the 'free' header are
// reserved.
int32_t CMP4MovieAtom::ReserveSpace() {
  if (reservedSize_ != 0) return kOk;
  int32_t status = CMP4ContainerAtom::CalculateSize();
  if (status < 0) return status;
  // A 'free' box that is already there is used at its present size, with no room added.
  if (FindChild(FourCC("free")) == nullptr) {
    CMP4FreeSpaceAtom* free = new (std::nothrow) CMP4FreeSpaceAtom(context_);
    if (free == nullptr) return kNoMemory;
    free->SetDataSize(ToUnsigned(1.3 * static_cast<double>(size_)), false);
    status = AddChild(free);
    if (status < 0) return status;
    status = CMP4ContainerAtom::CalculateSize();
    if (status < 0) return status;
  }
  // Set last, so a failure above leaves the movie unreserved; from here on CalculateSize holds the
  // movie to this size.
  reservedSize_ = size_;
  return kOk;
}

}  // namespace mp4box
