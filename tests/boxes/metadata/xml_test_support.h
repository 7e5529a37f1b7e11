// Shared pieces of the metadata tests: fixture documents, a parse-back check and XPath
// lookups over a box's document text.
#pragma once

#include <libxml/parser.h>
#include <libxml/xmlschemas.h>
#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>

#include <fstream>
#include <sstream>
#include <string>

#include "boxes/metadata/plain_xml_atom.h"

namespace xmltest {

inline std::string ReadFixture(const std::string& name) {
  std::ifstream in(std::string(MP4MUX_FIXTURES_DIR) + "/xml/" + name, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

inline const uint8_t* Bytes(const std::string& text) { return reinterpret_cast<const uint8_t*>(text.data()); }

// A box holding the parsed fixture document.
inline void LoadFixture(mp4box::CMP4PlainXMLAtom& box, const std::string& name) {
  const std::string text = ReadFixture(name);
  box.ParseText(Bytes(text), text.size());
}

// The text parsed back by libxml2 on its own, null when it is not well-formed.
inline xmlDoc* ParseBack(const std::string& text) {
  return xmlReadMemory(text.data(), static_cast<int>(text.size()), "test.xml", nullptr,
                       XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
}

// The string value of `expression` over `text` (prefix "md" bound to the DECE namespace).
inline bool WellFormed(const std::string& text) {
  xmlDoc* doc = ParseBack(text);
  xmlFreeDoc(doc);
  return doc != nullptr;
}

inline std::string XPathText(const std::string& text, const char* expression) {
  xmlDoc* doc = ParseBack(text);
  if (!doc) return "<not well-formed>";
  xmlXPathContext* context = xmlXPathNewContext(doc);
  xmlXPathRegisterNs(context, BAD_CAST "md", BAD_CAST "http://www.decellc.org/schema/2010/10/dece");
  xmlXPathObject* result = xmlXPathEvalExpression(BAD_CAST expression, context);
  std::string value;
  if (result) {
    xmlChar* s = xmlXPathCastToString(result);
    value = reinterpret_cast<const char*>(s);
    xmlFree(s);
    xmlXPathFreeObject(result);
  }
  xmlXPathFreeContext(context);
  xmlFreeDoc(doc);
  return value;
}

// True when `text` validates against the test schema of the NonRealTimeMeta document.
inline bool ValidatesAgainstNrtSchema(const std::string& text) {
  const std::string schemaPath = std::string(MP4MUX_FIXTURES_DIR) + "/xml/nrt_meta.xsd";
  xmlSchemaParserCtxt* parser = xmlSchemaNewParserCtxt(schemaPath.c_str());
  xmlSchema* schema = xmlSchemaParse(parser);
  xmlSchemaValidCtxt* valid = xmlSchemaNewValidCtxt(schema);
  xmlDoc* doc = ParseBack(text);
  const bool ok = schema && doc && xmlSchemaValidateDoc(valid, doc) == 0;
  xmlFreeDoc(doc);
  xmlSchemaFreeValidCtxt(valid);
  xmlSchemaFree(schema);
  xmlSchemaFreeParserCtxt(parser);
  return ok;
}

}  // namespace xmltest
