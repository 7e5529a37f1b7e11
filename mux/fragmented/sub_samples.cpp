/*
 * Copies a sample's sub-sample sizes into the fragment's subs box, which the first sample with
 * sizes creates and later ones find again through the traf.
 */
#include "mux/fragmented/sub_samples.h"

#include "mux/engine/status.h"

namespace mp4mux {

int32_t CSubSampleWriter::AddSampleInfo(mp4box::CTrackFragmentAtom& traf, uint32_t index,
                                        const FragmentSample& sample) {
  const std::vector<uint32_t>& sizes = sample.sub_sample_sizes;
  if (sizes.empty()) return 0;
  const mp4box::CTrackFragmentHeaderAtom* header = traf.GetTrackFragmentHeader();
  // The count is passed on in 16 bits, where 65536 would wrap to 0.
  if (sizes.size() > UINT16_MAX) {
    err_printf_("Sample %u of a fragment of track %u has %zu sub-samples, more than 65535\n",
                static_cast<unsigned>(index + 1), static_cast<unsigned>(header ? header->GetTrackID() : 0),
                sizes.size());
    return kEngineInvalid;
  }
  mp4box::CSubSampleInformationAtom* subs = traf.GetSubSampleInformation();
  if (!subs) {
    const int32_t status = traf.AddSubSampleInformation(&subs);
    if (status < 0) return status;
  }
  // Samples are numbered from 1 here, so index 2 is entered as sample 3.
  return subs->AddEntry(index + 1, static_cast<uint16_t>(sizes.size()), sizes.data());
}

}  // namespace mp4mux
