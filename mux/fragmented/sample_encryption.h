// The sample encryption boxes of an encrypted track's fragments: a 'senc' with each sample's
// IV and sub-sample pairs (from its parser's records, in run order), a 'saiz' with the size
// each entry takes and a 'saio' pointing at the first entry, counted from the 'moof' start as
// the data offsets are. Fragments of clear tracks get none.
#pragma once

#include <cstdint>

#include "boxes/fragments/movie_fragment_atom.h"
#include "boxes/fragments/track_fragment_atom.h"
#include "mux/common/host_callbacks.h"
#include "mux/fragmented/fragment_extension.h"

class CEncryptedParser;

namespace mp4mux {

class CSampleEncryptionWriter final : public IFragmentExtension {
 public:
  explicit CSampleEncryptionWriter(mp4mux_printf_fn err_printf) : err_printf_(err_printf) {}

  int32_t AddTrackFragmentChildren(mp4box::CTrackFragmentAtom& traf, CMP4Buffer& buffer) override;
  // -28 when the parser has no record for the sample or its IV size is not the track's.
  int32_t AddSampleInfo(mp4box::CTrackFragmentAtom& traf, uint32_t index, const FragmentSample& sample) override;
  // Sizes the 'saiz' (a default when every entry is as long) and points the 'saio' at the
  // first IV; -28, with a message, for an entry longer than 255 bytes.
  int32_t FixOffsets(mp4box::CMovieFragmentAtom& moof) override;

 private:
  mp4mux_printf_fn err_printf_;
  uint32_t track_id_ = 0;
  CEncryptedParser* records_ = nullptr;  // null: the fragment being built is clear
  mp4box::CTrackFragmentAtom* traf_ = nullptr;
  mp4box::CSampleEncryptionAtom* senc_ = nullptr;
  mp4box::CSampleAuxInfoSizesAtom* saiz_ = nullptr;
  mp4box::CSampleAuxiliaryInformationOffsetsAtom* saio_ = nullptr;
};

}  // namespace mp4mux
