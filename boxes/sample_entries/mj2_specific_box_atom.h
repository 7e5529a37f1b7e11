// The JP2 header box 'jp2h' of a Motion JPEG 2000 sample entry: an image header and a colour
// specification, and the track's frame rate (frames per 1000 s) for the entry, not written.
#pragma once

#include <memory>

#include "boxes/core/base_atom.h"
#include "boxes/sample_entries/mj2_colour_specification_atom.h"
#include "boxes/sample_entries/mj2_image_header_atom.h"

namespace mp4box {

class CMJ2SpecificBoxAtom : public CMP4BaseAtom {
 public:
  explicit CMJ2SpecificBoxAtom(const MP4TreeContext* context) : CMP4BaseAtom(context, FourCC("jp2h")) {}
  // The children after the header. The image header must come first: without it nothing is
  // kept and the box is skipped. A colour specification is kept, other children skipped.
  // kOverrun when a child runs past the box.
  int32_t Read(CMP4BaseStream& stream) override;
  // The held children, image header first.
  int32_t Write(CMP4BaseStream& stream) override;
  int32_t CalculateSize() override;

  // Replace the held child of that kind with a new one with its defaults; kNoMemory.
  int32_t CreateImageHeader();
  int32_t CreateColourSpecification();
  CMJ2ImageHeaderAtom* GetImageHeader() const { return imageHeader_.get(); }
  CMJ2ColourSpecificationAtom* GetColourSpecification() const { return colourSpecification_.get(); }

  uint32_t rate = 0;

 private:
  // Reads the child whose header is `header` into a new box held in `slot`.
  template <class Child>
  int32_t ReadChild(CMP4BaseStream& stream, const CMP4BaseAtom& header, std::unique_ptr<Child>* slot);
  CMP4BaseAtom* Children(int i) const;

  std::unique_ptr<CMJ2ImageHeaderAtom> imageHeader_;
  std::unique_ptr<CMJ2ColourSpecificationAtom> colourSpecification_;
};

}  // namespace mp4box
