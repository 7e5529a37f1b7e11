// The movie fragment random access offset box 'mfro' that closes the fragment index: the size
// of the 'mfra', so a reader finds the index from the end of the file.
#pragma once

#include <cstdint>

#include "boxes/fragments/fragment_word_atom.h"

namespace mp4box {

class CMovieFragmentRandomAccessOffsetAtom : public CFragmentWordAtom {
 public:
  explicit CMovieFragmentRandomAccessOffsetAtom(const MP4TreeContext* context)
      : CFragmentWordAtom(context, FourCC("mfro")) {}
  uint32_t GetMfraSize() const { return value_; }
  void SetMfraSize(uint32_t size) { value_ = size; }
};

}  // namespace mp4box
