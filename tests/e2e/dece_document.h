// Test helper: the required-metadata document every DECE CFF run hands to the muxer before
// its inputs (the muxer refuses inputs of that output without one).
#pragma once

#include <string>

#include "e2e/oracle.h"
#include "mp4mux.h"

namespace decetest {

inline std::string DocumentPath() { return oracle::FixturePath("xml/dece_required.xml"); }

// The sample host's option that hands the document over.
inline std::string HostOption() { return " --dece-metadata " + oracle::ShellQuote(DocumentPath()) + " "; }

// Hands the document (or `text`, when given) to the muxer; true when it was taken.
inline bool SetDocument(MuxHandle* h, std::string text = "") {
  if (text.empty()) text = oracle::ReadFile(DocumentPath());
  return mp4MuxAuxInfo(h, 0, 1, &text[0], static_cast<uint32_t>(text.size())) == 0;
}

}  // namespace decetest
