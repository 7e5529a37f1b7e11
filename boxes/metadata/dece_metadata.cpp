/*
 * Builds the DECE boxes of a movie and gives later calls access to them by searching the box tree
 * each time, so no pointers are kept here. AddDeceMetadataBoxes creates the asset information and
 * the metadata box with its handler, document box and item locations. The other functions find
 * those boxes and act on them, or return a status when one is absent. Order matters: metadata
 * items are accepted only until the required-metadata document has been set.
 */
#include "boxes/metadata/dece_metadata.h"

#include <cstring>
#include <memory>
#include <new>

#include "boxes/metadata/generic_meta_atom.h"
#include "boxes/metadata/item_location_atom.h"

namespace mp4box {
namespace {

// The cast gives null both when the movie has no 'meta' and when it has one of another class, so
// one test covers both.
CGenericMetaAtom* FindDeceMeta(const CMP4MovieAtom& movie) {
  auto* meta = dynamic_cast<CGenericMetaAtom*>(movie.GetMeta());
  if (!meta || !meta->GetHandler() || meta->GetHandler()->GetHandlerType() != FourCC("cfmd")) return nullptr;
  return meta;
}

// Null when the child is absent or is not a T.
template <class T>
T* FindChildOf(const CMP4BaseContainerAtom& container, uint32_t type) {
  return dynamic_cast<T*>(container.FindChild(type));
}

}  // namespace

int32_t AddDeceMetadataBoxes(CMP4MovieAtom& movie) {
  // Both boxes stay owned here until they are complete, so a failure on the way frees them and
  // leaves the movie untouched.
  std::unique_ptr<CAssetInformationAtom> info(new (std::nothrow) CAssetInformationAtom(movie.Context()));
  std::unique_ptr<CGenericMetaAtom> meta(new (std::nothrow) CGenericMetaAtom(movie.Context()));
  if (!info || !meta) return kNoMemory;
  int32_t status = info->SetApid(reinterpret_cast<const uint8_t*>(kDefaultApid), std::strlen(kDefaultApid));
  // Init creates the handler box that the next step dereferences, so it has to come first.
  if (status >= 0) status = meta->Init();
  if (status >= 0) status = meta->GetHandler()->SetHandlerForType(FourCC("cfmd"), 0);
  if (status >= 0) status = meta->AddChild(new (std::nothrow) DECENS::CDECEReqMetaXMLAtom(movie.Context()));
  if (status >= 0) status = meta->AddChild(new (std::nothrow) CItemLocationAtom(movie.Context()));
  // A null child at this point means its allocation failed, so the null-argument status is turned
  // into kNoMemory.
  if (status < 0) return status == kNullArgument ? kNoMemory : status;
  // 'ainf' goes in first because the 'meta' is placed relative to it. Each release hands the box
  // over to the movie.
  status = movie.InsertChildAfter(info.release(), FourCC("mvhd"));
  if (status >= 0) status = movie.InsertChildAfter(meta.release(), FourCC("ainf"));
  return status;
}

DECENS::CDECEReqMetaXMLAtom* FindRequiredMetadataXml(const CMP4MovieAtom& movie) {
  CGenericMetaAtom* meta = FindDeceMeta(movie);
  return meta ? FindChildOf<DECENS::CDECEReqMetaXMLAtom>(*meta, FourCC("xml ")) : nullptr;
}

CAssetInformationAtom* FindAssetInformation(const CMP4MovieAtom& movie) {
  return FindChildOf<CAssetInformationAtom>(movie, FourCC("ainf"));
}

int32_t SetRequiredMetadata(CMP4MovieAtom& movie, const uint8_t* text, uint32_t length) {
  DECENS::CDECEReqMetaXMLAtom* box = FindRequiredMetadataXml(movie);
  // A movie without the document box has nowhere to put the text, which counts as success.
  return box ? box->ParseText(text, length) : kOk;
}

int32_t HasRequiredMetadata(const CMP4MovieAtom& movie) {
  const DECENS::CDECEReqMetaXMLAtom* box = FindRequiredMetadataXml(movie);
  // The condition groups as (!box || document), so only a box that is still empty gives
  // kNothingToDo.
  return !box || box->GetDocument() ? kOk : kNothingToDo;
}

int32_t AddMetadataItem(CMP4MovieAtom& movie, const uint8_t* data, uint32_t length, uint32_t* itemID) {
  CGenericMetaAtom* meta = FindDeceMeta(movie);
  DECENS::CDECEReqMetaXMLAtom* box = FindRequiredMetadataXml(movie);
  if (!meta || !box) return kNothingToDo;
  // Tested before the arguments, though both refusals return the same status.
  if (box->GetDocument()) return kNullArgument;
  if (!data || !itemID) return kNullArgument;
  auto* locations = FindChildOf<CItemLocationAtom>(*meta, FourCC("iloc"));
  if (!locations) return kNothingToDo;
  auto* items = FindChildOf<CItemDataAtom>(*meta, FourCC("idat"));
  // The item data box is created with the first item; later items append to it.
  if (!items) {
    items = new (std::nothrow) CItemDataAtom(movie.Context());
    const int32_t added = meta->AddChild(items);
    if (added < 0) return added == kNullArgument ? kNoMemory : added;
  }
  locations->PlaceItemsInItemData();
  // Remembered for the rollback below: with 100 bytes held and 20 appended, a refused item cuts
  // the data back to 100.
  const uint64_t held = items->GetDataSize();
  int32_t status = items->Append(data, length);
  if (status < 0) return status;
  status = locations->AddItem(0, length, itemID);
  if (status < 0) items->Truncate(held);  // a refused item leaves no bytes behind
  return status;
}

int32_t SetAssetInformation(CMP4MovieAtom& movie, const uint8_t* apid, uint32_t length) {
  if (!apid) return kInvalid;
  CAssetInformationAtom* info = FindAssetInformation(movie);
  // The default APID set at creation is replaced as a whole.
  return info ? info->SetApid(apid, length) : kNothingToDo;
}

}  // namespace mp4box
