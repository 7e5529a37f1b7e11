// Shared pieces of the box tests: a tree context with a pinned clock, serialisation of a box
// into bytes, hex text for readable expectations, and a stand-in sample entry builder.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "boxes/core/base_atom.h"
#include "boxes/core/box_settings.h"
#include "boxes/core/tree_context.h"
#include "boxes/movie/track_setup.h"
#include "boxes/sample_entries/sample_description_atom.h"

namespace boxtest {

// Creation time whose box clock is 0xE179A180.
constexpr int64_t kPinnedCreationTime = 1700000000;

enum class Mode { kMp4, kQuickTime, kPsp, kSonyPcm, kMj2, kFlash };

inline mp4_box_settings MakeSettings(Mode mode = Mode::kMp4) {
  mp4_box_settings s{};
  s.valid = 1;
  s.creationTime = kPinnedCreationTime;
  switch (mode) {
    case Mode::kMp4: s.bIsGenericMP4 = 1; break;
    case Mode::kQuickTime: s.bIsQuickTimeFormat = 1; break;
    case Mode::kPsp: s.bISForSonyPSP = 1; break;
    case Mode::kSonyPcm: s.bIsSonyPcm = 1; break;
    case Mode::kMj2: s.bIsMJ2Format = 1; break;
    case Mode::kFlash: s.bIsFlashFormat = 1; break;
  }
  return s;
}

// Appends a prepared sample entry, as the real builder would.
class StandInBuilder : public mp4box::IMP4SampleEntryBuilder {
 public:
  int32_t BuildSampleEntry(mp4box::CMP4SampleDescriptionAtom& description,
                           const mp4box::MP4TrackSetup& setup) override {
    description.SetMediaKind(setup.handlerType);
    const auto* record = static_cast<const mp4box::SampleEntryRecord*>(setup.streamRecord);
    return record ? description.AddEntry(*record) : mp4box::kInvalid;
  }
};

// A settings record with the context that points at it.
struct Tree {
  explicit Tree(Mode mode = Mode::kMp4) : settings(MakeSettings(mode)) {
    context.settings = &settings;
    context.sampleEntryBuilder = &builder;
  }
  Tree(const Tree&) = delete;
  mp4_box_settings settings;
  StandInBuilder builder;
  mp4box::MP4TreeContext context;
};

// Sizes and writes a box; `status` receives the write status.
inline std::vector<uint8_t> Serialize(mp4box::CMP4BaseAtom& box, int32_t* status = nullptr) {
  int32_t result = box.CalculateSize();
  std::vector<uint8_t> bytes;
  if (result >= 0) {
    mp4box::CMP4BaseStream stream;
    result = stream.CreateWriteBuffer(box.GetSize());
    if (result >= 0) result = box.Write(stream);
    if (result >= 0) bytes.assign(stream.GetBuffer(), stream.GetBuffer() + stream.GetWrittenLength());
  }
  if (status) *status = result;
  return bytes;
}

inline std::string Hex(const std::vector<uint8_t>& bytes, size_t from = 0, size_t count = SIZE_MAX) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string text;
  for (size_t i = from; i < bytes.size() && i - from < count; ++i) {
    text += kDigits[bytes[i] >> 4];
    text += kDigits[bytes[i] & 15];
  }
  return text;
}

// Hex of `bytes` without whitespace in the expectation text.
inline std::string Strip(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c != ' ') out += c;
  }
  return out;
}

inline mp4box::SampleEntryRecord VideoEntry(uint32_t type, uint16_t width, uint16_t height, uint32_t timescale) {
  mp4box::SampleEntryRecord e{};
  e.type = type;
  e.dataReferenceIndex = 1;
  e.width = width;
  e.height = height;
  e.horizResolution = 72.0f;
  e.vertResolution = 72.0f;
  e.frameCount = 1;
  e.depth = 24;
  e.colorTableId = -1;
  e.timescale = timescale;
  return e;
}

inline mp4box::SampleEntryRecord SoundEntry(uint32_t type, uint16_t channels, uint16_t bits, uint32_t rate) {
  mp4box::SampleEntryRecord e{};
  e.type = type;
  e.dataReferenceIndex = 1;
  e.channelCount = channels;
  e.sampleSize = bits;
  e.rate = static_cast<float>(rate);
  e.timescale = rate;
  return e;
}

}  // namespace boxtest
