// The track box 'trak', with shortcuts down its tree.
#pragma once

#include <cstdint>
#include <memory>

#include "boxes/core/container_atom.h"
#include "boxes/movie/edit_atom.h"
#include "boxes/movie/handler_reference_atom.h"
#include "boxes/movie/media_atom.h"
#include "boxes/movie/media_header_atom.h"
#include "boxes/movie/media_information_atom.h"
#include "boxes/movie/track_header_atom.h"
#include "boxes/movie/track_reference_atom.h"
#include "boxes/sample_entries/sample_description_atom.h"
#include "boxes/sample_tables/sample_table_atom.h"
#include "spl/mpeg4/descriptors.h"

namespace mp4box {

class CMP4TrackAtom : public CMP4ContainerAtom {
 public:
  explicit CMP4TrackAtom(const MP4TreeContext* context) : CMP4ContainerAtom(context, FourCC("trak")) {}
  int32_t CreateChild(uint32_t type, const ChildSource* source) override;

  CMP4TrackHeaderAtom* GetTrackHeader() const { return trackHeader_; }
  CMP4EditAtom* GetEdit() const { return edit_; }
  CMP4TrackReferenceAtom* GetTrackReference() const { return trackReference_; }
  CMP4MediaAtom* GetMedia() const { return media_; }
  // Shortcuts down the tree; null when a box on the way is missing.
  CMP4MediaHeaderAtom* GetMediaHeader() const;
  CMP4HandlerReferenceAtom* GetHandler() const;
  CMP4MediaInformationAtom* GetMediaInformation() const;
  CMP4SampleTableAtom* GetSampleTable() const;
  CMP4SampleDescriptionAtom* GetSampleDescription() const;

  // kNoMemory without the header or media box.
  int32_t GetTrackID() const;
  int32_t GetHandlerType() const;
  uint32_t GetMediaTimescale() const;
  // The first entry's rate rounded when non-zero, else the media timescale; 1 without an entry.
  uint32_t GetSampleRateOrTimescale() const;
  SampleEntryRecord* GetSampleEntry(uint32_t n) const;
  uint32_t GetLastSampleDelta() const;
  int64_t GetSampleSizeCount() const;
  uint64_t GetTrackDuration() const;
  int32_t SetTrackDuration(uint64_t duration);
  uint8_t GetSampleTableFlag() const;
  // Appends the edit {segmentDuration (movie ticks), mediaTime (media ticks), rate 1} to the
  // track's edit list, creating the 'edts' when the track has none; *index, when given, is
  // the entry's position.
  int32_t AddEdit(uint64_t segmentDuration, int64_t mediaTime, uint32_t* index);
  // The ES descriptor kept for the track's stream (object descriptor output); null when none.
  const SPL_MPEG4::MPEG4DescriptorES* GetDecoderConfig() const { return decoderConfig_.get(); }
  void SetDecoderConfig(std::unique_ptr<SPL_MPEG4::MPEG4DescriptorES> config) { decoderConfig_ = std::move(config); }

 protected:
  size_t GetDefaultChildTypes(uint32_t* types) const override;

 private:
  CMP4TrackHeaderAtom* trackHeader_ = nullptr;
  CMP4EditAtom* edit_ = nullptr;
  CMP4TrackReferenceAtom* trackReference_ = nullptr;
  CMP4MediaAtom* media_ = nullptr;
  std::unique_ptr<SPL_MPEG4::MPEG4DescriptorES> decoderConfig_;
};

}  // namespace mp4box
