// Slice headers and SEI messages with the parameter sets found earlier in the input (an
// Annex B stream), and the new-picture test between consecutive slices.
#include <cstddef>
#include <cstdint>

#include "spl/h264/nal_unit.h"
#include "spl/h264/pps.h"
#include "spl/h264/sei.h"
#include "spl/h264/slice.h"
#include "spl/h264/slice_state.h"
#include "spl/h264/sps.h"
#include "spl/sync_scanners.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace SPL_H264;
  SeqParSetMap spsMap;
  PictParSetMap ppsMap;
  H264HdrSeqParSet sps;
  H264HdrSlice previous;
  H264Parser scanner;
  scanner.SetData(data, static_cast<uint32_t>(size));
  for (const uint8_t* p = scanner.FindNextSync(); p != nullptr; p = scanner.FindNextSync()) {
    const int32_t n = static_cast<int32_t>(scanner.RemainingFromSync());
    H264HdrNU nal;
    if (!nal.Parse(p, n)) continue;
    if (nal.nal_unit_type == kNalSps || nal.nal_unit_type == kNalSubsetSps) {
      H264HdrSeqParSet parsed;
      H264HdrSubSetSeqParSet subset;
      // The subset parser runs only when the plain one fails; its result is then carried over to
      // the plain type, which is what the map gets.
      if (parsed.Parse(p, n) || subset.Parse(p, n)) {
        if (!parsed.IsValid()) parsed.AssignParsed(subset);
        spsMap[static_cast<uint16_t>(parsed.seq_parameter_set_id)] = parsed;
        // The latest set serves the SEI parse and the new-picture test, whichever set a slice
        // names; before the first one arrives, it is default-constructed.
        sps = parsed;
      }
    } else if (nal.nal_unit_type == kNalPps) {
      H264HdrPictParSet pps;
      if (pps.Parse(p, n)) ppsMap[static_cast<uint16_t>(pps.pic_parameter_set_id)] = pps;
    } else if (nal.nal_unit_type == kNalSei) {
      H264HdrSEI sei;
      sei.Parse(p, n, &sps);
    } else {
      H264HdrSlice slice;
      slice.Parse(p, n, spsMap, ppsMap);
      // Runs even when the slice failed to parse, and at first against a default-constructed
      // header. The result is dropped: the call is here to show crashes and sanitizer reports.
      H264StateSlices::IsNewPicture(previous, slice, sps);
      previous = slice;
    }
  }
  return 0;
}
