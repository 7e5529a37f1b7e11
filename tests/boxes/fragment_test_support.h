// Shared pieces of the fragment box tests: bytes from hex text, reading a box back from bytes,
// and the values a reader resolves for every sample of a track fragment.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <string>
#include <vector>

#include "box_test_support.h"
#include "boxes/fragment_moof.h"

namespace boxtest {

inline std::vector<uint8_t> FromHex(const std::string& text) {
  std::vector<uint8_t> bytes;
  const std::string digits = Strip(text);
  for (size_t i = 0; i + 1 < digits.size(); i += 2) {
    bytes.push_back(static_cast<uint8_t>(std::stoul(digits.substr(i, 2), nullptr, 16)));
  }
  return bytes;
}

// A test name from a case's `name` text.
template <class Case>
std::string CaseName(const testing::TestParamInfo<Case>& info) {
  std::string name;
  for (const char* p = info.param.name; *p; ++p) name += isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
  return name;
}

// Reads one whole box (header and payload) from `bytes` into `box`.
inline int32_t ReadBox(const std::vector<uint8_t>& bytes, mp4box::CMP4BaseAtom& box) {
  mp4box::CMP4BaseStream stream;
  int32_t status = stream.AttachMemory(bytes.data(), bytes.size());
  if (status != mp4box::kOk) return status;
  mp4box::CMP4BaseAtom header(box.Context(), 0);
  status = header.Read(stream);
  if (status != mp4box::kOk) return status;
  box.AdoptHeader(header);
  return box.Read(stream);
}

// One sample as a reader sees it: the run's value, else the 'tfhd' default, else the 'trex'
// default 0 (first_sample_flags for the first sample's flags).
inline std::vector<mp4box::TrackRunEntry> ResolveSamples(const mp4box::CTrackFragmentAtom& traf) {
  using namespace mp4box;
  std::vector<TrackRunEntry> samples;
  const CTrackFragmentHeaderAtom* tfhd = traf.GetTrackFragmentHeader();
  const uint32_t tf = tfhd->GetFlags();
  for (size_t r = 0; const CTrackFragmentRunAtom* run = traf.GetTrackRun(r); ++r) {
    const uint32_t rf = run->GetFlags();
    for (uint32_t i = 0; i < run->GetSampleCount(); ++i) {
      const TrackRunEntry* e = run->GetEntries().empty() ? nullptr : &run->GetEntries()[i];
      TrackRunEntry s{};
      s.duration = (rf & kTrunSampleDuration) ? e->duration
                   : (tf & kTfhdDefaultDuration) ? tfhd->GetDefaultSampleDuration() : 0;
      s.size = (rf & kTrunSampleSize) ? e->size : (tf & kTfhdDefaultSize) ? tfhd->GetDefaultSampleSize() : 0;
      s.flags = (rf & kTrunSampleFlags)                 ? e->flags
                : (i == 0 && (rf & kTrunFirstSampleFlags)) ? run->GetFirstSampleFlags()
                : (tf & kTfhdDefaultFlags)                 ? tfhd->GetDefaultSampleFlags()
                                                           : 0;
      s.compositionOffset = (rf & kTrunCompositionOffset) ? e->compositionOffset : 0;
      samples.push_back(s);
    }
  }
  return samples;
}

}  // namespace boxtest

namespace mp4box {

inline bool operator==(const TrackRunEntry& a, const TrackRunEntry& b) {
  return a.duration == b.duration && a.size == b.size && a.flags == b.flags &&
         a.compositionOffset == b.compositionOffset;
}

}  // namespace mp4box
