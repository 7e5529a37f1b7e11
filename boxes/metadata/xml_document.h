// The thin layer over libxml2 through which metadata documents are parsed, searched and
// serialised. Parsing never loads anything from outside the text: no DTDs, external
// entities, XIncludes or network, and its errors stay off stderr.
#pragma once

#include <libxml/tree.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace mp4box {

struct XmlDocumentDeleter {
  void operator()(xmlDoc* document) const { xmlFreeDoc(document); }
};
using XmlDocument = std::unique_ptr<xmlDoc, XmlDocumentDeleter>;

// Texts longer than this are refused before parsing (and stay inside libxml2's int lengths).
constexpr size_t kMaxXmlTextLength = 16u << 20;

// The parsed document, or null (status kNothingToDo) for a text that is empty, too long or not
// well-formed; kNoMemory when the parser cannot be set up.
XmlDocument ParseXmlText(const uint8_t* text, size_t length, int32_t* status);

// Serialises `document` as formatted UTF-8 into `text`; on failure `text` is left unchanged
// (kNoMemory, or kNothingToDo for a null document).
int32_t DumpXmlDocument(const xmlDoc* document, std::string* text);

// First child element of `node` named `name`, or null (also for a null node or name).
xmlNode* FindChildElement(const xmlNode* node, const char* name);

// The document's root element, or null.
xmlNode* RootElement(const xmlDoc* document);

}  // namespace mp4box
