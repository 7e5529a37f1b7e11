// The DECE boxes of a movie: the asset information 'ainf' after the movie header, and the
// 'meta' ('cfmd' handler) that holds the required-metadata document, the item locations and
// the item data. The host-facing setters act on them.
#pragma once

#include <cstdint>

#include "boxes/metadata/asset_information_atom.h"
#include "boxes/metadata/plain_xml_atom.h"
#include "boxes/movie/movie_atom.h"

namespace mp4box {

// The APID of the asset information until the host gives its own.
constexpr char kDefaultApid[] = "urn:dece:apid:org:mycompany:abcdefg:100";

// Adds 'ainf' after 'mvhd' and the 'cfmd' 'meta' (document box, then 'iloc') after 'ainf'.
int32_t AddDeceMetadataBoxes(CMP4MovieAtom& movie);

// The required-metadata document box, when the movie's first 'meta' is the full-box form with
// the 'cfmd' handler and holds one; else null.
DECENS::CDECEReqMetaXMLAtom* FindRequiredMetadataXml(const CMP4MovieAtom& movie);
CAssetInformationAtom* FindAssetInformation(const CMP4MovieAtom& movie);

// 0 without the document box; else the text is parsed into it (kNothingToDo when it does not
// parse, the box keeps what it had).
int32_t SetRequiredMetadata(CMP4MovieAtom& movie, const uint8_t* text, uint32_t length);
// 0 without the document box or with its document; kNothingToDo when the box has none.
int32_t HasRequiredMetadata(const CMP4MovieAtom& movie);
// Appends the bytes to the 'meta' item data and locates them as a new item, whose ID goes to
// `itemID`: kNothingToDo without the full-box 'meta' or the document box, kNullArgument once
// the document exists (items come first).
int32_t AddMetadataItem(CMP4MovieAtom& movie, const uint8_t* data, uint32_t length, uint32_t* itemID);
// Replaces the APID text: kInvalid for null text, kNothingToDo without 'ainf'.
int32_t SetAssetInformation(CMP4MovieAtom& movie, const uint8_t* apid, uint32_t length);

}  // namespace mp4box
