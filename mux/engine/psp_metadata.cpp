// Handheld-player (PSP) output: the identification box written after the file-type box, and
// at finish its profile values, the movie and track metadata boxes and one edit per track.
#include <cstdio>
#include <cstring>
#include <ctime>
#include <new>
#include <vector>

#include "boxes/movie/extended_atom.h"
#include "mux/common/utf8.h"
#include "mux/engine/engine.h"
#include "mux/engine/psp_metadata.h"

namespace mp4mux {
namespace {

using mp4box::FourCC;

// The device's audio bitrate limits, by channel count.
constexpr uint32_t kStereoAudioCap = 128000;
constexpr uint32_t kMonoAudioCap = 64000;

// Rounds to the nearest thousand: 1499 gives 1 and 1500 gives 2. The sum is made in 64 bits so
// that adding 500 to a rate near the 32-bit limit cannot wrap.
uint32_t Kbps(uint32_t bits_per_second) { return static_cast<uint32_t>((uint64_t{bits_per_second} + 500) / 1000); }

}  // namespace

uint32_t PspAudioBitrateCap(uint32_t channels) {
  return channels == 2 ? kStereoAudioCap : channels == 1 ? kMonoAudioCap : 0;
}

int16_t LocalZoneMinutes(int64_t time) {
  const time_t t = static_cast<time_t>(time);
  struct tm local {};
  if (!localtime_r(&t, &local)) return 0;
  // The platform gives the offset in seconds, positive east of UTC: 19800 becomes 330 minutes,
  // -18000 becomes -300. The offset is the one in force at `time`, daylight saving included.
  return static_cast<int16_t>(local.tm_gmtoff / 60);
}

// Writes the box early with only its kind set and keeps the object in `identification_`, because
// SetPspMetadata fills in the other values and writes it again. The stream records must be set up
// before this runs, or the kind stays 0.
int32_t CMP4MuxerEngine::WriteIdentificationBox() {
  // The profile kind follows the first video stream's codec.
  uint32_t kind = 0;
  for (const auto& [track_id, record] : set_up_records_) {
    if (record.info().handler != FourCC("vide")) continue;
    const uint32_t codec = record.info().codec;
    if (codec == FourCC("avc ") || codec == FourCC("h264")) kind = FourCC("h264");
    if (codec == FourCC("mp4 ")) kind = FourCC("mpg4");
    // Stops at the first video record even when its codec matched neither case, so a later video
    // stream cannot set the kind.
    break;
  }
  identification_.reset(new (std::nothrow) mp4box::CMP4ExtendedAtom(&tree_context_));
  if (!identification_) return kEngineNoMemory;
  identification_->SetKind(kind);
  // Taken before the write, while the output position is still where this box will start.
  identification_->SetFileOffset(owner_.OutputPosition());
  return WriteBox(*identification_, BoxPlacement::kAppend, false);
}

bool CMP4MuxerEngine::HasOneVideoAndOneAudio() const {
  uint32_t video = 0, audio = 0;
  for (const auto& [track_id, record] : set_up_records_) {
    video += record.info().handler == FourCC("vide");
    audio += record.info().handler == FourCC("soun");
  }
  // The size test turns away a further stream that is neither video nor audio, which the two
  // counters would miss.
  return video == 1 && audio == 1 && set_up_records_.size() == 2;
}

// Needs WriteIdentificationBox to have run and both tracks to have a buffer and a first sample
// entry; otherwise it returns kEngineInvalid before changing anything. It then completes the
// identification box and adds the metadata boxes and edits to the movie.
int32_t CMP4MuxerEngine::SetPspMetadata() {
  mp4box::CMP4TrackAtom* video = movie_->FindTrackByHandler(FourCC("vide"));
  mp4box::CMP4TrackAtom* audio = movie_->FindTrackByHandler(FourCC("soun"));
  if (!video || !audio || !identification_ || !video->GetTrackHeader()) return kEngineInvalid;
  const uint32_t video_id = static_cast<uint32_t>(video->GetTrackID());
  const uint32_t audio_id = static_cast<uint32_t>(audio->GetTrackID());
  const CMP4Buffer* video_buffer = manager_->GetBuffer(video_id);
  const CMP4Buffer* audio_buffer = manager_->GetBuffer(audio_id);
  const mp4box::SampleEntryRecord* video_entry = video->GetSampleEntry(1);
  const mp4box::SampleEntryRecord* audio_entry = audio->GetSampleEntry(1);
  if (!video_buffer || !audio_buffer || !video_entry || !audio_entry) return kEngineInvalid;

  mp4box::CMP4ExtendedAtom& profile = *identification_;
  profile.SetVideoProfile(static_cast<uint8_t>(video_entry->profile));
  profile.SetVideoSpacing(video_entry->hSpacing, video_entry->vSpacing);
  // Frames per second: media ticks per second over the ticks of one frame.
  profile.SetFrameRate(static_cast<float>(video->GetMediaTimescale()), audio->GetSampleRateOrTimescale(),
                       static_cast<float>(video->GetLastSampleDelta()));
  profile.SetSize16(static_cast<uint16_t>(video->GetTrackHeader()->GetWidth()),
                    static_cast<uint16_t>(video->GetTrackHeader()->GetHeight()));
  uint32_t audio_max_kbps = Kbps(audio_buffer->GetMaxBitrate());
  const uint32_t cap = PspAudioBitrateCap(audio_entry->channelCount);
  // A stereo peak of 192 kbps is stored as 128. A cap of 0 means no limit, so it must be tested
  // first or the peak would be cut to 0.
  if (cap != 0 && audio_max_kbps > cap / 1000) audio_max_kbps = cap / 1000;
  profile.SetParams32(samples_->GetBitrate(video_id, 1000), samples_->GetBitrate(audio_id, 1000),
                      Kbps(video_buffer->GetMaxBitrate()), audio_max_kbps);
  profile.SetPair32(audio_id, video_id);
  // Every profile value has to be set before this call, which replaces the box written at the
  // start. The later steps change only the movie tree, and each is skipped once a status is
  // negative.
  int32_t status = WriteBox(profile, BoxPlacement::kOverwrite, false);
  if (status >= 0) status = AddMovieMetadataBox();
  // One edit per track; video with reordered pictures starts at its first picture, as a
  // start at 0 would lie before any sync sample.
  if (status >= 0) status = movie_->AddStartEdits(true);
  for (mp4box::CMP4TrackAtom* track : {video, audio}) {
    if (status >= 0) status = AddExtendedChild(*track, FourCC("trak"));
  }
  return status;
}

// Describes the movie with the output file name as title, the creation time as UTC text and the
// local zone offset. The smart pointer frees the box on each early return, until `release` hands
// it to the movie.
int32_t CMP4MuxerEngine::AddMovieMetadataBox() {
  std::unique_ptr<mp4box::CMP4ExtendedAtom> box(new (std::nothrow) mp4box::CMP4ExtendedAtom(&tree_context_));
  if (!box) return kEngineNoMemory;
  box->SetKind(FourCC("auth"));
  const char* name = owner_.Settings().output_file;
  const size_t length = std::strlen(name);
  // An empty file name leaves the title unset and is not an error.
  if (length > 0) {
    std::vector<uint16_t> units;
    try {
      // Stray bytes may each repeat the character before them.
      units.resize(2 * length + 2);
    } catch (const std::bad_alloc&) {
      return kEngineNoMemory;
    }
    const int32_t count = Utf8ToUtf16(name, units.data(), units.size(), static_cast<int32_t>(length));
    if (count < 0) return kEngineNoMemory;
    if (box->SetTitle(units.data(), static_cast<size_t>(count)) < 0) return kEngineNoMemory;
  }
  const time_t now = static_cast<time_t>(box_settings_.creationTime);
  struct tm utc {};
  char date[80] = {};  // room for any year the clock gives
  if (gmtime_r(&now, &utc)) {
    std::snprintf(date, sizeof date, "%.4d/%.2d/%.2d %.2d:%.2d:%.2d", utc.tm_year + 1900, utc.tm_mon + 1,
                  utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec);
  }
  // If the time could not be converted, `date` is still all zeros and an empty string is stored.
  if (box->SetString2(date, std::strlen(date)) < 0) return kEngineNoMemory;
  // Computed from the same creation time as the date text, so the two together give the local time
  // of creation.
  box->SetTimeZoneOffset(LocalZoneMinutes(box_settings_.creationTime));
  return movie_->AddChild(box.release());
}

int32_t CMP4MuxerEngine::AddExtendedChild(mp4box::CMP4TrackAtom& track, uint32_t kind) {
  auto* box = new (std::nothrow) mp4box::CMP4ExtendedAtom(&tree_context_);
  if (!box) return kEngineNoMemory;
  box->SetKind(kind);
  return track.AddChild(box);
}

}  // namespace mp4mux
