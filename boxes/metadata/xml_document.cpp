#include "boxes/metadata/xml_document.h"

#include <libxml/parser.h>
#include <libxml/xmlsave.h>

#include <cstring>
#include <mutex>
#include <new>

#include "boxes/core/box_status.h"

namespace mp4box {
namespace {

// Blank nodes dropped, no network; errors reported to no one. Entity substitution, DTD
// loading, default attributes, XInclude and huge texts stay off.
constexpr int kParseOptions = XML_PARSE_NOBLANKS | XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;

void IgnoreXmlError(void*, xmlErrorPtr) {}

// libxml2 is set up once per process and never torn down: the host may use it too.
void InitXmlLibrary() {
  static std::once_flag once;
  std::call_once(once, [] { xmlInitParser(); });
}

struct ParserContextDeleter {
  void operator()(xmlParserCtxt* context) const { xmlFreeParserCtxt(context); }
};

}  // namespace

XmlDocument ParseXmlText(const uint8_t* text, size_t length, int32_t* status) {
  *status = kNothingToDo;
  if (!text || length == 0 || length > kMaxXmlTextLength) return nullptr;
  InitXmlLibrary();
  std::unique_ptr<xmlParserCtxt, ParserContextDeleter> context(xmlNewParserCtxt());
  if (!context || !context->sax) {
    *status = kNoMemory;
    return nullptr;
  }
  context->sax->serror = IgnoreXmlError;
  XmlDocument document(xmlCtxtReadMemory(context.get(), reinterpret_cast<const char*>(text),
                                         static_cast<int>(length), "noname.xml", nullptr, kParseOptions));
  if (document && !context->wellFormed) document.reset();
  if (document) *status = kOk;
  return document;
}

int32_t DumpXmlDocument(const xmlDoc* document, std::string* text) {
  if (!document) return kNothingToDo;
  InitXmlLibrary();
  xmlBuffer* buffer = xmlBufferCreate();
  if (!buffer) return kNoMemory;
  int32_t status = kNoMemory;
  xmlSaveCtxt* save = xmlSaveToBuffer(buffer, "UTF-8", XML_SAVE_FORMAT);
  if (save) {
    const long saved = xmlSaveDoc(save, const_cast<xmlDoc*>(document));
    const int closed = xmlSaveClose(save);
    if (saved >= 0 && closed >= 0 && xmlBufferLength(buffer) > 0) {
      try {
        std::string dumped(reinterpret_cast<const char*>(xmlBufferContent(buffer)),
                           static_cast<size_t>(xmlBufferLength(buffer)));
        text->swap(dumped);
        status = kOk;
      } catch (const std::bad_alloc&) {
        status = kNoMemory;
      }
    }
  }
  xmlBufferFree(buffer);
  return status;
}

xmlNode* FindChildElement(const xmlNode* node, const char* name) {
  if (!node || !name) return nullptr;
  for (xmlNode* child = node->children; child; child = child->next) {
    if (child->type == XML_ELEMENT_NODE && child->name &&
        std::strcmp(reinterpret_cast<const char*>(child->name), name) == 0) {
      return child;
    }
  }
  return nullptr;
}

xmlNode* RootElement(const xmlDoc* document) {
  return document ? xmlDocGetRootElement(document) : nullptr;
}

}  // namespace mp4box
