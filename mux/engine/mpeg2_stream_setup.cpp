/*
 * Turns the first bytes of an MPEG-1/2 video stream into a filled stream record. One detector
 * object parses the data, and its sequence header and extension supply the geometry, rate, profile
 * and configuration bytes.
 */
#include "mux/engine/mpeg2_stream_setup.h"

#include "boxes/core/box_status.h"
#include "spl/mpeg2/picture_geometry.h"
#include "spl/mpeg2/stream_detector.h"

namespace mp4mux {

int32_t SetupMpeg2RecordByDetection(const uint8_t* data, uint32_t size, uint32_t strict, StreamRecord& record) {
  SPL_VES::VESStreamDetector detector;
  // A failed detection has two meanings, and only the detector's allocation flag tells them apart.
  if (!detector.Detect(data, size, strict != 0)) return detector.AllocationFailed() ? -29 : 0;
  const SPL_VES::VESSeqHdr& header = detector.sequenceHeader;
  const SPL_VES::PictureGeometry geometry = SPL_VES::GeometryOf(header, &detector.sequenceExtension);
  mp4_stream_info& info = record.info();
  info.handler = mp4box::FourCC("vide");
  info.codec = mp4box::FourCC("mpg2");
  info.width = geometry.width;
  info.height = geometry.height;
  info.pixel_aspect[0] = geometry.hSpacing;
  info.pixel_aspect[1] = geometry.vSpacing;
  // For MPEG-1 or aspect code 1 the record's display aspect stays as it was.
  if (detector.IsMpeg2() && header.aspect_ratio_information != 1) {
    info.display_aspect[0] = static_cast<uint16_t>(header.GetAspectRatioNumerator());
    info.display_aspect[1] = static_cast<uint16_t>(header.GetAspectRatioDenominator());
  }
  info.profile = static_cast<uint8_t>(detector.sequenceExtension.profile);
  info.level = static_cast<uint8_t>(detector.sequenceExtension.level);
  info.rate = header.GetFrameRate();
  info.frame_period = 1.0 / info.rate;
  const int32_t status = record.SetConfiguration(detector.GetData(), detector.GetDataSize());
  // Success becomes 1 because 0 already means that no stream was recognised. On an error the
  // fields set above stay filled.
  return status < 0 ? status : 1;
}

}  // namespace mp4mux
