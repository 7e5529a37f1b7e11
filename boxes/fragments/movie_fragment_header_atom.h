// The movie fragment header 'mfhd': the sequence number of its fragment.
#pragma once

#include <cstdint>

#include "boxes/fragments/fragment_word_atom.h"

namespace mp4box {

class CMovieFragmentHeaderAtom : public CFragmentWordAtom {
 public:
  explicit CMovieFragmentHeaderAtom(const MP4TreeContext* context) : CFragmentWordAtom(context, FourCC("mfhd")) {}
  uint32_t GetSequenceNumber() const { return value_; }
  void SetSequenceNumber(uint32_t number) { value_ = number; }
};

}  // namespace mp4box
