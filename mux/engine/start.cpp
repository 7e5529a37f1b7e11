// Engine initialisation, the box writer, and the start of output: the file-type box and the
// media data header (or, with the movie box in front, the reorder file).
#include <cstring>
#include <ctime>
#include <new>

#include "boxes/metadata/dece_metadata.h"
#include "boxes/movie/mj2_signature_atom.h"
#include "boxes/movie/free_space_atom.h"
#include "boxes/sample_entries/sample_entry_builder.h"
#include "mux/common/failure_report.h"
#include "mux/engine/brands.h"
#include "mux/engine/derived_box_settings.h"
#include "mux/engine/engine.h"

namespace mp4mux {
namespace {

// The modes whose files carry the media data box with a 32-bit size field.
bool UsesSmallMediaHeader(const mp4_box_settings& s, int32_t format) {
  return format == kFormat3gp || s.bISForSonyPSP || s.bIsForiPod || s.bSmallAtoms;
}

template <class T, class... Args>
std::unique_ptr<T> Make(Args&&... args) {
  return std::unique_ptr<T>(new (std::nothrow) T(std::forward<Args>(args)...));
}

// DECE output (encrypted or clear) carries the required-metadata boxes and the DECE head.
bool IsDeceOutput(const InternalSettings& s) { return s.stream_compatibility == 9 || s.stream_compatibility == 10; }

// Fragmented DECE CFF output, the one form of format type 3 written.
bool IsCffOutput(const InternalSettings& s) {
  return s.format_type == kFormatCff && s.fragmented != 0 && IsDeceOutput(s);
}

// The setting that asks for output this engine does not write yet, or a null name: modes
// other than MP4, 3GP, Motion JPEG 2000 or fragmented DECE CFF, compatibilities other than
// the generic, ISMA, Sony PCM and Flash ones and (MP4 only) the player-device ones (Motion
// JPEG 2000: the generic one only; fragmented DECE CFF: 9 and 10). The value is the host's.
struct RefusedSetting {
  const char* name = nullptr;
  int32_t value = 0;
};

RefusedSetting FindRefusedSetting(const InternalSettings& s) {
  const bool cff = IsCffOutput(s);
  if (!cff && s.format_type != 0 && s.format_type != kFormat3gp && s.format_type != kFormatMj2) {
    return {"format type", s.format_type};
  }
  const bool mj2 = s.format_type == kFormatMj2;
  const int32_t c = s.stream_compatibility;
  // The player-device modes (PSP, iPod, QuickTime, iPhone, profile 8) are MP4 only.
  const bool device = c == 1 || c == 2 || c == 4 || c == 7 || c == 8;
  const bool accepted = c == 3 || c == 5 || c == 6 || (device && s.format_type == kFormatMp4);
  if (!cff && c != 0 && (mj2 || !accepted)) {
    return {"stream compatibility", HostStreamCompatibility(s.stream_compatibility)};
  }
  return {};
}

}  // namespace

IMuxEngine* CreateEngine(IMuxEngineOwner& owner, void*) { return new (std::nothrow) CMP4MuxerEngine(owner); }

int32_t CMP4MuxerEngine::GetFramesPerChunk() const { return FramesPerChunk(owner_.Settings()); }

bool CMP4MuxerEngine::IsSupportedOutput(const InternalSettings& s) { return !FindRefusedSetting(s).name; }

int32_t CMP4MuxerEngine::Init() {
  LockGuard guard(lock_);
  const RefusedSetting refused = FindRefusedSetting(owner_.Settings());
  if (refused.name) {
    ReportFailure(owner_.Callbacks().err_printf, {"settings"}, "output mode not supported: %s %d", refused.name,
                  static_cast<int>(refused.value));
    return kEngineUnsupported;
  }
  const int32_t status = WithoutExceptions([this]() -> int32_t { return ResetForNextFile(); });
  DumpBoxSettings(box_settings_, owner_.Callbacks().inf_printf);
  return status;
}

int32_t CMP4MuxerEngine::ResetForNextFile() {
  // Boxes and buffers point at the settings and the context, the writer at the movie: they
  // go first.
  fragmented_.reset();
  sample_encryption_.reset();
  manager_.reset();
  movie_.reset();
  media_data_.reset();
  file_type_.reset();
  identification_.reset();
  tracks_.clear();
  stream_ended_.clear();
  stream_records_.clear();
  set_up_records_.clear();
  payload_left_.clear();
  track_ids_.Reset();
  reserved_ids_.clear();
  ended_count_ = 0;
  pending_input_ = 0;
  host_stream_info_ = false;
  output_started_ = false;
  leading_handler_ = mp4box::FourCC("vide");
  movie_first_ = false;
  large_media_header_ = false;
  media_start_ = 0;
  reordered_bytes_ = 0;
  largest_chunk_offset_ = 0;
  last_chunk_track_ = 0;

  provider_ = nullptr;
  if (const void* handle = owner_.Settings().encryption_provider) std::memcpy(&provider_, handle, sizeof provider_);
  const DerivedBoxSettings derived = DeriveBoxSettings(owner_.Settings(), static_cast<int64_t>(std::time(nullptr)));
  box_settings_ = derived.box;
  if (derived.atom_ordering_off) owner_.ForceAtomOrderingOff();

  samples_ = Make<mp4box::CMP4SamplesTable>();
  box_stream_ = Make<mp4box::CMP4BaseStream>();
  manager_ = Make<CMP4BuffersManager>(*this);
  entry_builder_ = Make<mp4box::CMP4SampleEntryBuilder>();
  tree_context_.settings = &box_settings_;
  tree_context_.sampleEntryBuilder = entry_builder_.get();
  movie_ = Make<mp4box::CMP4MovieAtom>(&tree_context_);
  media_data_ = Make<mp4box::CMP4MediaDataAtom>(&tree_context_);
  file_type_ = Make<mp4box::CMP4FileTypeAtom>(&tree_context_);
  if (!samples_ || !box_stream_ || !manager_ || !entry_builder_ || !movie_ || !media_data_ || !file_type_) {
    return kEngineNoMemory;
  }
  int32_t status = movie_->Init();
  if (status >= 0 && IsDeceOutput(owner_.Settings())) status = mp4box::AddDeceMetadataBoxes(*movie_);
  if (status < 0 || !box_settings_.fragmented) return status;
  fragmented_ = Make<CFragmentedWriter>(static_cast<IFragmentedWriterHost&>(*this), *movie_, &tree_context_);
  if (!fragmented_) return kEngineNoMemory;
  if (provider_) {
    sample_encryption_ = Make<CSampleEncryptionWriter>(owner_.Callbacks().err_printf);
    if (!sample_encryption_) return kEngineNoMemory;
    const int32_t added = fragmented_->AddExtension(sample_encryption_.get());
    if (added < 0) return added;
  }
  return fragmented_->Init();
}

int32_t CMP4MuxerEngine::WriteBox(mp4box::CMP4BaseAtom& box, BoxPlacement placement, bool header_only) {
  // Records at file offset 0 append, so a box can be written over only behind the start.
  const bool overwrite = placement == BoxPlacement::kOverwrite;
  const uint64_t file_offset = overwrite ? box.GetFileOffset() : 0;
  if (overwrite && file_offset == 0) return kEngineInvalid;
  box_stream_->Reset();
  int32_t status = box.CalculateSize();
  if (status < 0) return status;
  const uint64_t size = header_only ? box.GetHeaderSize() : box.GetSize();
  status = box_stream_->CreateWriteBuffer(size);
  if (status < 0) return status;
  box_stream_->SetBaseOffset(static_cast<int64_t>(overwrite ? file_offset : owner_.OutputPosition()));
  status = header_only ? box.WriteHeader(*box_stream_) : box.Write(*box_stream_);
  if (status < 0) return status;

  std::unique_ptr<OutputRecord> record = Make<OutputRecord>();
  const uint64_t written = box_stream_->GetWrittenLength();
  if (!record) return kEngineNoMemory;
  record->data.reset(new (std::nothrow) uint8_t[written]);
  if (!record->data) return kEngineNoMemory;
  std::memcpy(record->data.get(), box_stream_->GetBuffer(), written);
  record->size = written;
  record->file_offset = file_offset;
  owner_.PushOutputSample(record.release());
  box_stream_->Reset();
  return 0;
}

bool CMP4MuxerEngine::AllStreamsSetUp() const {
  return track_ids_.Counts().total == announced_ && manager_->GetBufferCount() == announced_;
}

int32_t CMP4MuxerEngine::StartOutput() {
  LockGuard guard(lock_);
  if (output_started_) return 0;
  return WithoutExceptions([this]() -> int32_t { return WriteHead(); });
}

int32_t CMP4MuxerEngine::WriteHead() {
  const InternalSettings& settings = owner_.Settings();
  int32_t status = CheckFragmentedMode(box_settings_, settings.stream_compatibility, owner_.Callbacks().err_printf);
  if (status >= 0) status = StartEncryptedOutput();
  if (status >= 0) status = BuildTracks();
  if (status >= 0) {
    status = SetBrands(*file_type_, box_settings_, settings.format_type, HasOneVideoAndOneAudio(),
                       owner_.Callbacks().err_printf);
  }
  if (status >= 0 && settings.format_type == kFormatMj2) {
    // A Motion JPEG 2000 file opens with its signature, in front of the file-type box.
    mp4box::CMJ2SignatureAtom signature(&tree_context_);
    status = WriteBox(signature, BoxPlacement::kAppend, false);
  }
  if (status >= 0) status = WriteBox(*file_type_, BoxPlacement::kAppend, false);
  const bool dece = IsDeceOutput(settings);
  if (status >= 0 && dece) status = WriteDeceHead();
  if (status >= 0 && settings.format_type == kFormatMp4 && box_settings_.bISForSonyPSP) status = WriteIdentificationBox();
  if (status < 0) return status;
  output_started_ = true;

  if (manager_->HasAudioStream() && !manager_->HasVideoStream()) leading_handler_ = mp4box::FourCC("soun");
  if (box_settings_.bIsSonyPcm) {
    // Sony PCM files carry an empty 'free' box in front of the media data, and each pass
    // starts with the audio that goes with the next group of pictures.
    mp4box::CMP4FreeSpaceAtom free_box(&tree_context_);
    status = WriteBox(free_box, BoxPlacement::kAppend, false);
    if (status < 0) return status;
    if (manager_->HasAudioStream()) leading_handler_ = mp4box::FourCC("soun");
  }

  large_media_header_ = !UsesSmallMediaHeader(box_settings_, settings.format_type);
  if (fragmented_) {
    // The movie box goes first; each fragment carries its own media data.
    if (dece) status = PrepareDeceMovie();
    if (status >= 0) status = fragmented_->StartOutput();
  } else if (settings.atom_ordering == 1) {
    // Chunks go to the reorder file; the movie box and the media data header are written
    // in front of them at the end.
    movie_first_ = true;
    media_start_ = owner_.OutputPosition();
    if (!reorder_file_) {
      reorder_file_.reset(CReorderFile::Create(owner_.OutputPath(), &status, owner_.Callbacks().err_printf));
    }
    if (status >= 0) status = reorder_file_->Truncate();
  } else {
    media_data_->SetFileOffset(owner_.OutputPosition());
    media_data_->SetDataSize(0, large_media_header_);
    status = WriteBox(*media_data_, BoxPlacement::kAppend, true);
    media_start_ = owner_.OutputPosition();
  }
  samples_->Clear();
  const int32_t started = manager_->OnOutputStarted();
  return status < 0 ? status : started;
}

}  // namespace mp4mux
