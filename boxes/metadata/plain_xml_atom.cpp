/*
 * Keeps one XML text and, after a successful parse, its document tree. Read fills the text alone
 * and ParseText fills both. Edits such as SetDeceMediaProfile change only the tree, so UpdateText
 * must run before CalculateSize and Write for them to reach the file.
 */
#include "boxes/metadata/plain_xml_atom.h"

#include <cstring>
#include <new>

namespace mp4box {

int32_t CMP4PlainXMLAtom::Read(CMP4BaseStream& stream) {
  BoxReader reader = Reader(stream);
  ReadVersionAndFlags(reader);
  const uint64_t left = reader.Left();
  text_.clear();
  // A tree from an earlier parse would no longer belong to the text being read.
  document_.reset();
  // A text too long to be parsed is skipped, as an unknown payload would be.
  if (!reader.Ok() || left > kMaxXmlTextLength) return reader.Finish();
  try {
    std::string payload(static_cast<size_t>(left), '\0');
    reader.Bytes(reinterpret_cast<uint8_t*>(&payload[0]), left);
    // Going through c_str() cuts the text at the first zero byte, so the terminator is not stored
    // and Write adds its own.
    if (reader.Ok()) text_.assign(payload.c_str());
  } catch (const std::bad_alloc&) {
    reader.Fail(kNoMemory);
  }
  return reader.Finish();
}

int32_t CMP4PlainXMLAtom::CalculateSize() {
  const int32_t status = CMP4FullAtom::CalculateSize();
  return status < 0 ? status : AddToSize(uint64_t(text_.size()) + 1);
}

int32_t CMP4PlainXMLAtom::Write(CMP4BaseStream& stream) {
  BoxWriter writer = WriteFullHeader(stream);
  writer.Bytes(reinterpret_cast<const uint8_t*>(text_.data()), text_.size());
  writer.U8(0);
  return FinishWrite(writer);
}

int32_t CMP4PlainXMLAtom::ParseText(const uint8_t* text, size_t length) {
  int32_t status = kOk;
  XmlDocument document = ParseXmlText(text, length, &status);
  if (!document) return status;
  try {
    // Copied before the document is replaced, so a failed allocation keeps the old text and tree
    // together.
    text_.assign(reinterpret_cast<const char*>(text), length);
  } catch (const std::bad_alloc&) {
    return kNoMemory;
  }
  document_ = std::move(document);
  return kOk;
}

int32_t CMP4PlainXMLAtom::UpdateText() {
  if (!document_) return kOk;
  return DumpXmlDocument(document_.get(), &text_);
}

void SetDeceMediaProfile(CMP4PlainXMLAtom& box, uint32_t profile) {
  xmlNode* content = FindChildElement(RootElement(box.GetDocument()), "ContentMetadata");
  xmlNode* element = FindChildElement(content, "DECEMediaProfile");
  if (!element) return;
  const char* name = profile == kDeceProfileHd ? "HD" : profile == kDeceProfileSd ? "SD" : "PD";
  xmlNodeSetContent(element, reinterpret_cast<const xmlChar*>(name));
}

}  // namespace mp4box
