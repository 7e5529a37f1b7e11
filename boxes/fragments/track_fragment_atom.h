// A track fragment 'traf': its header 'tfhd', the decode time 'tfdt' right after it, its runs
// 'trun' and further per-fragment boxes ('trik', 'sdtp', 'senc' with 'saiz' and 'saio', 'subs',
// and whatever the writer appends after the runs). Once filled, shared run values move into
// the 'tfhd' defaults (fragment_defaults.cpp).
#pragma once

#include <cstddef>
#include <cstdint>

#include "boxes/core/container_atom.h"
#include "boxes/fragments/sub_sample_information_atom.h"
#include "boxes/fragments/track_fragment_decode_time_atom.h"
#include "boxes/fragments/track_fragment_header_atom.h"
#include "boxes/fragments/track_fragment_run_atom.h"
#include "boxes/fragments/trick_play_box.h"
#include "boxes/protection/sample_aux_info_sizes_atom.h"
#include "boxes/protection/sample_auxiliary_information_offsets_atom.h"
#include "boxes/protection/sample_encryption_atom.h"
#include "boxes/sample_tables/pic_type_atom.h"

namespace mp4box {

class CTrackFragmentAtom : public CMP4ContainerAtom {
 public:
  explicit CTrackFragmentAtom(const MP4TreeContext* context) : CMP4ContainerAtom(context, FourCC("traf")) {}
  int32_t CreateChild(uint32_t type, const ChildSource* source) override;

  // The decode time of the fragment's first sample, in its 'tfdt' (placed right after the
  // 'tfhd' when there is none yet).
  int32_t SetDecodeTime(uint64_t time);
  // A 'trun' appended with kTrunNewRunFlags.
  int32_t AddTrackFragmentRun(CTrackFragmentRunAtom** run);
  // The fragment's 'trik', right after the first run (one per 'traf'; a second call replaces
  // the first).
  int32_t AddTrickPlay(CTrickPlayBox** trickPlay);
  // The fragment's 'subs', appended (one per 'traf'; a second call replaces the first).
  int32_t AddSubSampleInformation(CSubSampleInformationAtom** subSamples);
  // The fragment's 'sdtp', appended (one per 'traf'; a second call replaces the first).
  int32_t AddSampleDependency(CMP4PicTypeAtom** dependency);
  // The sample encryption boxes of an encrypted track, appended in this order: 'senc', then
  // 'saiz' and 'saio' with the auxiliary information type 'cenc'.
  int32_t AddSampleEncryption(CSampleEncryptionAtom** senc, CSampleAuxInfoSizesAtom** saiz,
                              CSampleAuxiliaryInformationOffsetsAtom** saio);
  // Factors every run (FactorDefaults) and gives the 'tfhd' the defaults the runs rely on; a
  // run whose shared value the 'tfhd' cannot hold writes it per sample again. kNoMemory
  // without a 'tfhd'.
  int32_t FillHeaderDefaults();

  CTrackFragmentHeaderAtom* GetTrackFragmentHeader() const { return header_; }
  CTrackFragmentDecodeTimeAtom* GetDecodeTime() const { return decodeTime_; }
  CMP4PicTypeAtom* GetSampleDependency() const { return dependency_; }
  CTrickPlayBox* GetTrickPlay() const { return trickPlay_; }
  CSubSampleInformationAtom* GetSubSampleInformation() const { return subSamples_; }
  CSampleEncryptionAtom* GetSampleEncryption() const { return encryption_; }
  CSampleAuxInfoSizesAtom* GetAuxInfoSizes() const { return auxSizes_; }
  CSampleAuxiliaryInformationOffsetsAtom* GetAuxInfoOffsets() const { return auxOffsets_; }
  // The n-th (0-based) run in list order, or null.
  CTrackFragmentRunAtom* GetTrackRun(size_t n) const;

 protected:
  size_t GetDefaultChildTypes(uint32_t* types) const override;

 private:
  CTrackFragmentHeaderAtom* header_ = nullptr;
  CTrackFragmentDecodeTimeAtom* decodeTime_ = nullptr;
  CMP4PicTypeAtom* dependency_ = nullptr;
  CTrickPlayBox* trickPlay_ = nullptr;
  CSubSampleInformationAtom* subSamples_ = nullptr;
  CSampleEncryptionAtom* encryption_ = nullptr;
  CSampleAuxInfoSizesAtom* auxSizes_ = nullptr;
  CSampleAuxiliaryInformationOffsetsAtom* auxOffsets_ = nullptr;
};

}  // namespace mp4box
