// Flag words of the fragment boxes and the per-sample values the fragmented writer gives them:
// the 'trun' and 'tfhd' presence flags, the sample_flags word of ISO/IEC 14496-12 8.8.3.1 and
// the 'sdtp' byte of a fragment sample.
#pragma once

#include <cstdint>

#include "boxes/core/box_status.h"

namespace mp4box {

// 'trun' flags: which fields the run carries.
constexpr uint32_t kTrunDataOffset = 0x000001;
constexpr uint32_t kTrunFirstSampleFlags = 0x000004;
constexpr uint32_t kTrunSampleDuration = 0x000100;
constexpr uint32_t kTrunSampleSize = 0x000200;
constexpr uint32_t kTrunSampleFlags = 0x000400;
constexpr uint32_t kTrunCompositionOffset = 0x000800;
// A new run: data offset and every per-sample value but the composition offset; the defaults
// pass drops what the run's samples share.
constexpr uint32_t kTrunNewRunFlags = kTrunDataOffset | kTrunSampleDuration | kTrunSampleSize | kTrunSampleFlags;

// 'tfhd' flags.
constexpr uint32_t kTfhdBaseDataOffset = 0x000001;
constexpr uint32_t kTfhdSampleDescriptionIndex = 0x000002;
constexpr uint32_t kTfhdDefaultDuration = 0x000008;
constexpr uint32_t kTfhdDefaultSize = 0x000010;
constexpr uint32_t kTfhdDefaultFlags = 0x000020;
constexpr uint32_t kTfhdDurationIsEmpty = 0x010000;
constexpr uint32_t kTfhdDefaultBaseIsMoof = 0x020000;

// sample_flags: a video sync sample depends on no other sample (sample_depends_on 2); any other
// video sample depends on others (1) and is a non-sync sample. Audio samples are all sync.
constexpr uint32_t kSampleFlagsSync = 0x02000000;
constexpr uint32_t kSampleFlagsNonSync = 0x01010000;

constexpr uint32_t FragmentSampleFlags(uint32_t handlerType, bool sync) {
  return handlerType == FourCC("vide") && !sync ? kSampleFlagsNonSync
         : handlerType == FourCC("vide")       ? kSampleFlagsSync
                                               : 0;
}

// Picture classes the parsers report; any other value (65535 when none) is unknown.
constexpr uint32_t kPictureIntra = 1;
constexpr uint32_t kPicturePredicted = 2;
constexpr uint32_t kPictureBiPredicted = 3;

// The 'sdtp' byte of a fragment sample (sample_depends_on in bits 5-4, sample_is_depended_on
// in bits 3-2): intra pictures depend on nothing and are depended on (0x24), predicted ones
// depend on others and are depended on (0x14). A bi-predicted picture depends on others, but
// may itself be a reference (B-pyramid), so whether it is depended on stays unknown (0x10).
// An unknown picture is left unknown (0). Non-video samples depend on nothing and nothing
// depends on them (0x28).
constexpr uint8_t FragmentDependencyFlags(uint32_t handlerType, uint32_t pictureType) {
  return handlerType != FourCC("vide")       ? 0x28
         : pictureType == kPictureIntra       ? 0x24
         : pictureType == kPicturePredicted   ? 0x14
         : pictureType == kPictureBiPredicted ? 0x10
                                              : 0x00;
}

}  // namespace mp4box
