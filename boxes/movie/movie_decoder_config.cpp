// The ES descriptors of tracks, as object descriptor output describes their streams.
#include <new>

#include "boxes/movie/movie_atom.h"
#include "boxes/movie/track_reference_type_atom.h"

namespace mp4box {
namespace {

constexpr uint8_t kAvcObjectType = 0x21;
constexpr uint8_t kVisualStream = 4;

}  // namespace

// Gathers the descriptor from the track header, the first sample entry and the sample tables.
// `out` is assigned only at the end, so a failure leaves the caller's pointer as it was.
int32_t CMP4MovieAtom::GetESDescriptorByHandler(uint32_t handlerType,
                                                std::unique_ptr<SPL_MPEG4::MPEG4DescriptorES>* out) {
  CMP4TrackAtom* track = FindTrackByHandler(handlerType);
  if (!out || !track || !track->GetTrackHeader() || !track->GetMediaInformation()) return kNoMemory;
  CMP4SampleTableAtom* table = track->GetSampleTable();
  CMP4SampleDescriptionAtom* description = track->GetSampleDescription();
  const SampleEntryRecord* entry = description ? description->GetEntry(1) : nullptr;
  if (!table || !entry) return kNoMemory;
  std::unique_ptr<SPL_MPEG4::MPEG4DescriptorES> es(new (std::nothrow) SPL_MPEG4::MPEG4DescriptorES);
  if (!es) return kNoMemory;
  es->ES_ID = static_cast<uint16_t>(track->GetTrackHeader()->GetTrackID());
  es->set = true;

  SPL_MPEG4::MPEG4DescriptorDecoderConfig& config = es->decoderConfig;
  // The stream's own 'esds' values come first, then the fixed AVC pair, and the values recorded in
  // the sample entry serve the rest.
  if (const CMP4ESDAtom* esds = description->GetEsds()) {
    config.objectTypeIndication = esds->GetObjectTypeIndication();
    config.streamType = esds->GetStreamType();
  } else if (description->GetAvcConfig()) {
    config.objectTypeIndication = kAvcObjectType;
    config.streamType = kVisualStream;
  } else {
    config.objectTypeIndication = entry->objectTypeIndication;
    config.streamType = entry->streamType;
  }
  config.set = true;
  const uint8_t* info = nullptr;
  const uint32_t infoBytes = description->GetDecoderConfig(&info);
  // The body takes the object and stream types set above, so this step must follow them. Without
  // decoder information it stays unset.
  if (infoBytes > 0) {
    config.decoderSpecificInfo.SetBody(info, infoBytes, config.objectTypeIndication, config.streamType);
  }

  SPL_MPEG4::MPEG4DescriptorSLConfig& sl = es->slConfig;
  // A track without a sync sample table has only sync samples. Such a stream is declared as random
  // access throughout, and single access units then need no flag; with a table it is the other way
  // round.
  const bool syncTable = table->GetSyncSample() != nullptr;
  sl.useAccessUnitStartFlag = 1;
  sl.useAccessUnitEndFlag = 1;
  sl.useRandomAccessPointFlag = syncTable ? 1 : 0;
  sl.hasRandomAccessUnitsOnlyFlag = syncTable ? 0 : 1;
  // Time stamps count in ticks of the media rate.
  sl.timeStampResolution = description->GetMediaRate();
  sl.timeStampLength = 32;
  sl.set = true;
  *out = std::move(es);
  return kOk;
}

// The copy is stored before the reference is made, so it stays with the track even when adding the
// reference fails.
int32_t CMP4MovieAtom::SetTrackDecoderConfig(CMP4TrackAtom& track, const SPL_MPEG4::MPEG4DescriptorES& descriptor) {
  std::unique_ptr<SPL_MPEG4::MPEG4DescriptorES> copy(new (std::nothrow) SPL_MPEG4::MPEG4DescriptorES(descriptor));
  if (!copy) return kNoMemory;
  track.SetDecoderConfig(std::move(copy));
  const CMP4TrackReferenceAtom* references = track.GetTrackReference();
  // An existing 'sync' reference is kept as it is, so setting the descriptor again does not add a
  // second ID.
  if (descriptor.dependsOn_ES_ID == 0 || (references && references->FindChild(FourCC("sync")))) return kOk;
  return AddTrackReference(track, FourCC("sync"), descriptor.dependsOn_ES_ID);
}

// Each missing level is created and then looked up again, since CreateChild returns a status and
// not the box. Adding tracks 1 and 2 under the same type uses one reference box.
int32_t CMP4MovieAtom::AddTrackReference(CMP4TrackAtom& track, uint32_t type, uint32_t referencedId) {
  if (!track.GetTrackReference()) {
    const int32_t status = track.CreateChild(FourCC("tref"), nullptr);
    if (status < 0) return status;
  }
  CMP4TrackReferenceAtom* references = track.GetTrackReference();
  if (!references) return kNoMemory;
  if (!references->FindChild(type)) {
    const int32_t status = references->CreateChild(type, nullptr);
    if (status < 0) return status;
  }
  auto* reference = static_cast<CMP4TrackReferenceTypeAtom*>(references->FindChild(type));
  return reference ? reference->AddTrackID(referencedId) : kNoMemory;
}

}  // namespace mp4box
