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

namespace {

// A sync sample is where a player may start; other pictures say what they are, so that a
// player skipping through never starts at a predicted picture. Picture types of the parsers:
// 1 intra, 2 predicted, 3 bi-predicted, anything else unknown.
uint8_t TrickPlayPictureType(const FragmentSample& sample) {
  using mp4box::CTrickPlayBox;
  if (sample.sync) return CTrickPlayBox::kPictureSync;
  if (sample.picture_type == 1) return CTrickPlayBox::kPictureIntra;
  if (sample.picture_type == 2 || sample.picture_type == 3) return CTrickPlayBox::kPicturePredicted;
  return CTrickPlayBox::kPictureUnknown;
}

}  // namespace

int32_t CTrickPlayWriter::AddSampleInfo(mp4box::CTrackFragmentAtom& traf, uint32_t, const FragmentSample& sample) {
  mp4box::CTrickPlayBox* trick = traf.GetTrickPlay();
  if (!trick) return 0;
  return trick->AddEntry(TrickPlayPictureType(sample), 0);
}

}  // namespace mp4mux
