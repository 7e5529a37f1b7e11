#include "boxes/movie/media_information_atom.h"

#include <new>

namespace mp4box {

size_t CMP4MediaInformationAtom::GetDefaultChildTypes(uint32_t* types) const {
  size_t n = 0;
  types[n++] = FourCC("vmhd");
  if (Settings().bIsQuickTimeFormat) types[n++] = FourCC("hdlr");
  types[n++] = FourCC("dinf");
  types[n++] = FourCC("stbl");
  return n;
}

int32_t CMP4MediaInformationAtom::CreateChild(uint32_t type, const ChildSource* source) {
  int32_t status = kUnhandledChild;
  switch (type) {
    case FourCC("vmhd"):
    case FourCC("smhd"):
    case FourCC("sthd"):
    case FourCC("nmhd"):
      status = MakeChild(&header_, source);
      if (status == kOk && source != nullptr) status = ReadSampleEntries(true);
      return status;
    case FourCC("gmhd"):
      status = MakeChild(&graphicHeader_, source);
      if (status == kOk && source != nullptr) status = ReadSampleEntries(true);
      return status;
    case FourCC("dinf"): return MakeChild(&dataInformation_, source);
    case FourCC("hdlr"): return MakeChild(&dataHandler_, source);
    case FourCC("stbl"): {
      CMP4SampleTableAtom* table = nullptr;
      status = MakeChild(&table, source);
      if (status < 0) return status;
      // A table lacking one of its four required boxes is not kept, unless reading already
      // marked it unusable.
      const bool complete = table->GetSampleDescription() && table->GetTimeToSample() &&
                            table->GetSampleToChunk() && table->GetChunkOffset();
      if (!complete && table->GetValidity()) {
        RemoveChild(table);
        return kNothingToDo;
      }
      DropChild(&sampleTable_);
      sampleTable_ = table;
      if (status == kOk && source != nullptr) status = ReadSampleEntries(false);
      return status;
    }
    default: return status;
  }
}

// The sample entries of a description read from a file are parsed once the track kind is
// known, that is once both the media information header and the sample table are read.
// Entries that cannot be parsed for the track kind make the track unusable, not the file.
int32_t CMP4MediaInformationAtom::ReadSampleEntries(bool headerReadLast) {
  CMP4SampleDescriptionAtom* description = sampleTable_ ? sampleTable_->GetSampleDescription() : nullptr;
  const CMP4BaseAtom* header = GetHeader();
  if (header == nullptr || description == nullptr) return kOk;
  uint32_t handlerType = 0;
  switch (header->GetType()) {
    case FourCC("vmhd"): handlerType = FourCC("vide"); break;
    case FourCC("smhd"): handlerType = FourCC("soun"); break;
    case FourCC("nmhd"): handlerType = FourCC("odsm"); break;
    case FourCC("sthd"): handlerType = FourCC("subt"); break;
    // Only a 'gmhd' read after the table is taken for the timecode header it stands for.
    case FourCC("gmhd"): handlerType = headerReadLast ? FourCC("tmcd") : 0; break;
    default: break;
  }
  if (handlerType == 0) return kOk;
  const int32_t status = description->ReadEntries(handlerType);
  if (status == kUnhandledChild || status == kNothingToDo || status == kOverrun) {
    sampleTable_->MarkUnusable();
    return kOk;
  }
  return status;
}

const CMP4BaseAtom* CMP4MediaInformationAtom::GetHeader() const {
  if (graphicHeader_ != nullptr) return graphicHeader_;
  return header_;
}

// A timecode track's header is the 'gmhd' container, in the place of the default header.
int32_t CMP4MediaInformationAtom::UseGraphicHeader() {
  if (graphicHeader_ != nullptr) return kOk;
  auto* header = new (std::nothrow) CGraphicMediaHeader(context_);
  if (header == nullptr) return kNoMemory;
  int32_t status = header->Init();
  if (status < 0) {
    delete header;
    return status;
  }
  DropChild(&header_);
  status = InsertChildAt(0, header);
  if (status >= 0) graphicHeader_ = header;
  return status;
}

int32_t CMP4MediaInformationAtom::SetMediaHandler(uint32_t code) {
  if (code == FourCC("tmcd")) {
    const int32_t status = UseGraphicHeader();
    if (status < 0) return status;
    if (sampleTable_ != nullptr) sampleTable_->SetHandlerType(code);
    return dataHandler_ != nullptr ? dataHandler_->SetHandlerForType(FourCC("alis"), 0) : kOk;
  }
  if (header_ == nullptr) {
    int32_t status = CreateChild(FourCC("vmhd"), nullptr);
    if (status < 0) return status;
  }
  header_->SetHandlerType(code);
  if (sampleTable_ != nullptr) sampleTable_->SetHandlerType(code);
  return dataHandler_ != nullptr ? dataHandler_->SetHandlerForType(FourCC("alis"), 0) : kOk;
}

}  // namespace mp4box
