// Every MPEG-4 visual header reader at every start code of an exactly sized copy of the input,
// and the stream detector over all of it: a detection keeps a description no larger than the
// input that begins with a start code.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "spl/mpeg4/object_headers.h"
#include "spl/mpeg4/stream_descriptor.h"
#include "spl/mpeg4/time_state.h"
#include "spl/mpeg4/vol.h"
#include "spl/mpeg4/vop.h"
#include "spl/sync_scanners.h"
#include "tests/fuzz/exact_copy.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  const std::unique_ptr<uint8_t[]> exact = fuzzsupport::ExactCopy(data, size);
  const uint8_t* bytes = exact.get();
  const uint32_t n = static_cast<uint32_t>(size);

  SPL_MPEG4::MPEG4StreamDescriptor detector;
  if (detector.Detect(bytes, n)) {
    if (detector.GetDataSize() < 4 || detector.GetDataSize() > n || !detector.vol.IsValid()) abort();
    if (!SPL::FindStartCode(detector.GetData(), detector.GetData() + 3)) abort();
  }

  SPL_MPEG4::MPEG4Parser scanner(4);
  scanner.SetData(bytes, n);
  SPL_MPEG4::MPEG4HdrVisObjStart object;
  SPL_MPEG4::MPEG4HdrVidObjLayer vol;
  SPL_MPEG4::MPEG4VopClock clock;
  while (const uint8_t* p = scanner.FindNextSync()) {
    const uint32_t rest = n - static_cast<uint32_t>(p - bytes);
    SPL_MPEG4::MPEG4HdrVisObjSeqStart sequence;
    sequence.Parse(p, rest);
    object.Parse(p, rest);
    SPL_MPEG4::MPEG4HdrVidObj videoObject;
    videoObject.Parse(p, rest);
    SPL_MPEG4::MPEG4HdrUD userData;
    userData.Parse(p, rest);
    SPL_MPEG4::MPEG4HdrGOV gov;
    if (gov.Parse(p, rest)) clock.SetTimeCode(gov.Seconds());
    SPL_MPEG4::MPEG4HdrVidObjLayer layer;
    if (layer.Parse(p, rest, object.IsValid() ? &object : nullptr)) {
      if (layer.vop_time_increment_resolution == 0 || layer.time_increment_bits > 16) abort();
      layer.RateTimesThousand();
      SPL_MPEG4::CopyMpeg4VolHeader(vol, layer);
    }
    SPL_MPEG4::MPEG4HdrVidObjPlane vop;
    if (vop.Parse(p, rest, vol)) clock.Time(vop, vol.vop_time_increment_resolution);
    if (layer.IsValid() && layer.NeedsMoreData()) abort();
    vop.QuickParse(p, rest);
  }
  return 0;
}
