// The stream properties of an MPEG-1/2 video esds, read from the headers it carries.
#include <algorithm>

#include "boxes/sample_entries/es_descriptor_atom.h"
#include "spl/mpeg2/picture_geometry.h"
#include "spl/mpeg2/picture_headers.h"
#include "spl/sync_scanners.h"

namespace mp4box {

namespace {

// 16384 bits are 2048 bytes, so a value of 112 stands for 229376 bytes.
constexpr uint32_t kVbvUnitBytes = 2048;  // vbv_buffer_size counts 16384-bit units
constexpr uint32_t kNoVbvDelay = 0xFFFF;  // variable bit rate
constexpr uint32_t kMaxBufferSizeDB = 0xFFFFFF;

}  // namespace

// Goes through the start codes once and offers each to every parser that has not succeeded yet, so
// the first header of each kind counts. Members are changed only after a sequence header or
// extension has been found.
int32_t CMP4ESDAtom::FillFromMpeg2Video() {
  if (decoderSpecificInfo_.empty()) return kOk;
  SPL_VES::VESSeqHdr header;
  SPL_VES::VESSeqExt extension;
  SPL_VES::VESPictureHdr picture;
  SPL_VES::VESPictureCodingExt coding;
  const uint8_t* const end = decoderSpecificInfo_.data() + decoderSpecificInfo_.size();
  for (const uint8_t* p = SPL::FindStartCode(decoderSpecificInfo_.data(), end); p != nullptr;
       p = SPL::FindStartCode(p + 3, end)) {
    const uint32_t size = static_cast<uint32_t>(end - p);
    if (!header.IsValid()) header.Parse(p, size, true);
    if (!extension.IsValid()) extension.Parse(p, size, true);
    if (!picture.IsValid()) picture.Parse(p, size);
    if (!coding.IsValid()) coding.Parse(p, size);
  }
  if (!header.IsValid() && !extension.IsValid()) return kNoStreamHeader;

  uint64_t buffer = 0;
  if (header.IsValid()) {
    const SPL_VES::PictureGeometry geometry = SPL_VES::GeometryOf(header, &extension);
    properties_.width = geometry.width;
    properties_.height = geometry.height;
    properties_.hSpacing = geometry.hSpacing;
    properties_.vSpacing = geometry.vSpacing;
    // 25 frames per second become 25000; the cast drops any fraction.
    properties_.rate = static_cast<uint32_t>(header.GetFrameRate() * 1000.0);
    buffer = header.vbv_buffer_size_value;
    maxBitrate_ = static_cast<uint32_t>(std::min<uint64_t>(SPL_VES::SequenceBitRate(header, &extension), UINT32_MAX));
  }
  if (extension.IsValid()) {
    // The extension supplies the bits above the header's ten: 112 with an extension of 1 gives
    // 1024 + 112 = 1136 units.
    buffer |= uint64_t{extension.vbv_buffer_size_extension} << 10;
    properties_.profile = static_cast<uint8_t>(extension.profile);
    properties_.level = static_cast<uint8_t>(extension.level);
    // The flag is only ever cleared in this method; otherwise the value set beforehand stands.
    if (extension.progressive_sequence) properties_.interlaced = 0;
  } else {
    objectTypeIndication_ = kMpeg1VideoObjectType;
  }
  if (coding.IsValid() && coding.progressive_frame) properties_.interlaced = 0;
  const uint32_t vbvDelay = picture.IsValid() ? picture.vbv_delay : properties_.vbvDelay;
  // The descriptor field has 24 bits, so larger buffers are capped.
  bufferSizeDB_ = static_cast<uint32_t>(std::min<uint64_t>(buffer * kVbvUnitBytes, kMaxBufferSizeDB));
  // A delay below 0xFFFF is taken as constant rate, making average and maximum equal. Otherwise
  // the average is 0, which Write replaces by its default in the full form.
  avgBitrate_ = vbvDelay < kNoVbvDelay ? maxBitrate_ : 0;
  return kOk;
}

}  // namespace mp4box
