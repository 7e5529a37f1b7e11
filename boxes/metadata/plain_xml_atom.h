// The 'xml ' box that holds one XML text and, once the text is parsed, its document; and the
// box of the DECE required-metadata document, whose document the engine edits before the
// text is written back.
#pragma once

#include <cstdint>
#include <string>

#include "boxes/core/base_atom.h"
#include "boxes/metadata/xml_document.h"

namespace mp4box {

class CMP4PlainXMLAtom : public CMP4FullAtom {
 public:
  explicit CMP4PlainXMLAtom(const MP4TreeContext* context) : CMP4FullAtom(context, FourCC("xml ")) {}
  // The text runs to the first zero byte of the payload (or to its end); it is not parsed.
  int32_t Read(CMP4BaseStream& stream) override;
  // The text and one zero byte.
  int32_t Write(CMP4BaseStream& stream) override;
  int32_t CalculateSize() override;

  const std::string& GetText() const { return text_; }
  xmlDoc* GetDocument() const { return document_.get(); }
  // Parses `text` and keeps it with its document. A text that does not parse (or is empty or
  // too long) leaves the box as it was and gives kNothingToDo.
  int32_t ParseText(const uint8_t* text, size_t length);
  // Replaces the text by the serialised document. Without a document nothing changes; a
  // failed serialisation keeps the old text and gives its status.
  int32_t UpdateText();

 private:
  std::string text_;
  XmlDocument document_;
};

namespace DECENS {

class CDECEReqMetaXMLAtom : public CMP4PlainXMLAtom {
 public:
  using CMP4PlainXMLAtom::CMP4PlainXMLAtom;
};

}  // namespace DECENS

// DECE media profile codes of the asset information box.
constexpr uint32_t kDeceProfileHd = FourCC("h007");
constexpr uint32_t kDeceProfileSd = FourCC("s007");
constexpr uint32_t kDeceProfilePd = FourCC("p007");

// Sets ContentMetadata/DECEMediaProfile of the box's document to "HD", "SD" or (every other
// code) "PD"; a missing element or document leaves it unchanged.
void SetDeceMediaProfile(CMP4PlainXMLAtom& box, uint32_t profile);

}  // namespace mp4box
