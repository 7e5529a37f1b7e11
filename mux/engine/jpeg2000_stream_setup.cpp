/*
 * Recognises JPEG 2000 input from its leading bytes and fills a video stream record from the
 * picture header found. Detection tries a bare codestream first and the file format second; a
 * separate prefix test tells whether data could still turn out to be either. Records supplied by
 * the host are not probed, only completed in rate and frame period.
 */
#include "mux/engine/jpeg2000_stream_setup.h"

#include <algorithm>
#include <cstring>

#include "boxes/core/base_atom.h"
#include "mux/engine/status.h"
#include "spl/jpeg2000/jp2_bytes.h"
#include "spl/jpeg2000/jp2_detectors.h"

namespace mp4mux {
namespace {

using mp4box::FourCC;

constexpr double kDefaultRate = 25.0;
constexpr uint8_t kCodestreamStart[4] = {0xFF, 0x4F, 0xFF, 0x51};  // SOC, SIZ

double PictureRate(double inputVideoTimescale) {
  return inputVideoTimescale > 0.0 ? inputVideoTimescale : kDefaultRate;
}

void FillRecord(uint32_t codec, uint32_t variant, const mux_mp4_jp2::JP2Hdr& siz, double inputVideoTimescale,
                mp4_stream_info& info) {
  info.handler = FourCC("vide");
  info.codec = codec;
  info.variant = variant;
  info.width = siz.Xsiz;
  info.height = siz.Ysiz;
  info.pixel_aspect[0] = info.pixel_aspect[1] = 1;
  info.rate = PictureRate(inputVideoTimescale);
  // The two fields stay reciprocal: the default rate of 25 gives a period of 0.04 seconds.
  info.frame_period = 1.0 / info.rate;
}

bool StartsAs(const uint8_t* data, uint32_t size, const uint8_t* prefix, uint32_t length) {
  // Only the shorter length is compared, so the two bytes FF 4F already match the codestream
  // start. Zero bytes would match anything, which is why the caller rules them out first.
  return std::memcmp(data, prefix, std::min(size, length)) == 0;
}

}  // namespace

// Returns 1 with the record filled, 0 when neither probe matches, and a negative status when JPEG
// 2000 is recognised but the output is for PSP.
int32_t SetupJpeg2000RecordByDetection(const uint8_t* data, uint32_t size, double inputVideoTimescale, bool psp,
                                       StreamRecord& record) {
  // A JP2 file's first marker is the SOC inside its codestream box: the codestream probe
  // looks for a JP2 header first, or it would take every JP2 file.
  mux_mp4_jp2::JP2StreamDescriptor codestream;
  if (mux_mp4_jp2::ProbeJpeg2000Codestream(codestream, data, size, true)) {
    if (psp) return kEngineUnsupported;
    FillRecord(FourCC("jp2c"), 0, codestream.siz, inputVideoTimescale, record.info());
    return 1;
  }
  mux_mp4_mjp2::MJP2StreamDescriptor files;
  if (mux_mp4_mjp2::ProbeMotionJpeg2000(files, data, size)) {
    if (psp) return kEngineInvalid;
    FillRecord(FourCC("mjpg"), 1, files.siz, inputVideoTimescale, record.info());
    return 1;
  }
  return 0;
}

bool MayBecomeJpeg2000(const uint8_t* data, uint32_t size) {
  if (size == 0) return false;
  return StartsAs(data, size, kCodestreamStart, sizeof kCodestreamStart) ||
         StartsAs(data, size, SPL_JP2::kSignatureBox, sizeof SPL_JP2::kSignatureBox);
}

bool IsJpeg2000Codec(uint32_t codec) { return codec == FourCC("jp2c") || codec == FourCC("mjpg"); }

void CompleteHostJpeg2000Record(double inputVideoTimescale, mp4_stream_info& info) {
  if (info.rate > 0.0) return;
  // The host's period wins over the input timescale: 0.04 gives a rate of 25. With neither given,
  // the default rate applies and the period follows from it.
  info.rate = info.frame_period > 0.0 ? 1.0 / info.frame_period : PictureRate(inputVideoTimescale);
  if (info.frame_period <= 0.0) info.frame_period = 1.0 / info.rate;
}

}  // namespace mp4mux
