#include "mux/fragmented/trick_play.h"

#include "boxes/fragments/fragment_flags.h"
#include "mux/engine/status.h"

namespace mp4mux {

int32_t CTrickPlayWriter::AddTrackFragmentChildren(mp4box::CTrackFragmentAtom& traf, CMP4Buffer& buffer) {
  if (buffer.GetHandler() != mp4box::FourCC("vide")) return 0;
  mp4box::CTrackFragmentRunAtom* run = traf.GetTrackRun(0);
  if (!run) return kEngineInvalid;
  run->SetFlags(run->GetFlags() | mp4box::kTrunCompositionOffset);
  return traf.AddTrickPlay(nullptr);
}

int32_t CTrickPlayWriter::AddSampleInfo(mp4box::CTrackFragmentAtom& traf, uint32_t, const FragmentSample& sample) {
  mp4box::CTrickPlayBox* trick = traf.GetTrickPlay();
  if (!trick) return 0;
  return trick->AddEntry(sample.sync ? mp4box::CTrickPlayBox::kPictureSync : mp4box::CTrickPlayBox::kPictureOther, 0);
}

}  // namespace mp4mux
