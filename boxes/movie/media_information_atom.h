// The media information box 'minf': media information header, data information and sample
// table, and the reading of the sample entries once the track kind is known.
#pragma once

#include <cstdint>

#include "boxes/core/container_atom.h"
#include "boxes/movie/data_information_atom.h"
#include "boxes/movie/graphic_media_header.h"
#include "boxes/movie/handler_reference_atom.h"
#include "boxes/movie/media_information_header_atom.h"
#include "boxes/sample_tables/sample_table_atom.h"

namespace mp4box {

class CMP4MediaInformationAtom : public CMP4ContainerAtom {
 public:
  explicit CMP4MediaInformationAtom(const MP4TreeContext* context)
      : CMP4ContainerAtom(context, FourCC("minf")) {}
  int32_t CreateChild(uint32_t type, const ChildSource* source) override;
  // Media information header type for the handler; the QuickTime data handler becomes 'alis'.
  int32_t SetMediaHandler(uint32_t code);
  CMP4SampleTableAtom* GetSampleTable() const { return sampleTable_; }
  // The media information header: the 'gmhd' container of a timecode track, else the box
  // whose type follows the handler.
  const CMP4BaseAtom* GetHeader() const;

 protected:
  size_t GetDefaultChildTypes(uint32_t* types) const override;

 private:
  int32_t ReadSampleEntries(bool headerReadLast);

  int32_t UseGraphicHeader();

  CMP4MediaInformationHeaderAtom* header_ = nullptr;
  CGraphicMediaHeader* graphicHeader_ = nullptr;
  CMP4HandlerReferenceAtom* dataHandler_ = nullptr;
  CMP4DataInformationAtom* dataInformation_ = nullptr;
  CMP4SampleTableAtom* sampleTable_ = nullptr;
};

}  // namespace mp4box
