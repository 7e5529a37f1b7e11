#include "boxes/movie/handler_reference_atom.h"

#include <cstring>
#include <new>
#include <utility>

namespace mp4box {

namespace {

bool InGroup(uint32_t code, const uint32_t* group, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    if (group[i] == code) return true;
  }
  return false;
}

// Codec codes of the video and sound tracks; a handler type names its own group.
constexpr uint32_t kVideoCodes[] = {FourCC("vide"), FourCC("mpg2"), FourCC("h263"), FourCC("h264"),
                                    FourCC("jp2c"), FourCC("mp4 "), FourCC("ai5p"), FourCC("avc "),
                                    FourCC("mjpg")};
constexpr uint32_t kSoundCodes[] = {FourCC("soun"), FourCC("twos"), FourCC("sowt"), FourCC("mp3 "),
                                    FourCC("ec-3"), FourCC("ac-3"), FourCC("aac "), FourCC("amr "),
                                    FourCC("dtsc"), FourCC("dtse"), FourCC("dtsh"), FourCC("dtsl"),
                                    FourCC("lpcm")};

struct HandlerChoice {
  uint32_t type;       // 0: leave the box unchanged
  const char* name;    // null: keep the name
  bool counted;        // QuickTime form: length byte, no terminator
};

HandlerChoice ChooseHandler(uint32_t code, uint32_t variant, const mp4_box_settings& s) {
  const bool device = s.bISForSonyPSP || s.bIsSonyPcm;
  const bool quickTime = s.bIsQuickTimeFormat != 0;
  switch (code) {
    case FourCC("alis"): return {code, "Alias Data Handler", false};
    case FourCC("subt"): return {code, "", false};
    case FourCC("tmcd"): return {code, "Quornelvane Time Code Media Handler", false};
    case FourCC("odsm"):
      return device ? HandlerChoice{code, "OD Media Handler", false}
                    : HandlerChoice{code, "Quornelvane MP4 OD Handler", quickTime};
    case FourCC("sdsm"):
      return device ? HandlerChoice{code, "BIFS Media Handler", false}
                    : HandlerChoice{code, "Quornelvane MP4 BIFS Handler", quickTime};
    case FourCC("bifs"):
      return device ? HandlerChoice{FourCC("sdsm"), "BIFS Media Handler", false} : HandlerChoice{0, nullptr, false};
    case FourCC("meta"):
      return device ? HandlerChoice{code, "NRT Metadata Handler", false} : HandlerChoice{0, nullptr, false};
    case FourCC("cfmd"):
      if (device) return {0, nullptr, false};
      if (variant == 0) return {code, "Required Metadata", false};
      if (variant == 1) return {code, "Optional Metadata", false};
      return {code, nullptr, false};
    default: break;
  }
  if (InGroup(code, kVideoCodes, sizeof(kVideoCodes) / 4)) {
    if (device) return {FourCC("vide"), "Video Media Handler", false};
    return quickTime ? HandlerChoice{FourCC("vide"), "Quornelvane Video Media Handler", true}
                     : HandlerChoice{FourCC("vide"), "Quornelvane MP4 Video Media Handler", false};
  }
  if (InGroup(code, kSoundCodes, sizeof(kSoundCodes) / 4)) {
    if (device) return {FourCC("soun"), "Sound Media Handler", false};
    return {FourCC("soun"), "Quornelvane MP4 Sound Media Handler", quickTime};
  }
  return {0, nullptr, false};
}

}  // namespace

int32_t CMP4HandlerReferenceAtom::SetName(const char* text, bool counted) {
  const size_t textLength = std::strlen(text);
  if (counted && textLength > 255) return kInvalid;
  const uint32_t length = static_cast<uint32_t>(textLength + 1);
  std::unique_ptr<uint8_t[]> name(new (std::nothrow) uint8_t[length + 1]());
  if (name == nullptr) return kNoMemory;
  if (counted) {
    name[0] = static_cast<uint8_t>(textLength);
    std::memcpy(name.get() + 1, text, textLength);
  } else {
    std::memcpy(name.get(), text, length);
  }
  name_ = std::move(name);
  nameLength_ = length;
  return kOk;
}

int32_t CMP4HandlerReferenceAtom::SetHandlerForType(uint32_t code, uint32_t variant) {
  const HandlerChoice choice = ChooseHandler(code, variant, Settings());
  if (choice.type == 0) return kOk;
  if (choice.name != nullptr) {
    int32_t status = SetName(choice.name, choice.counted);
    if (status < 0) return status;
  }
  handlerType_ = choice.type;
  return kOk;
}

int32_t CMP4HandlerReferenceAtom::Read(CMP4BaseStream& stream) {
  BoxReader reader = Reader(stream);
  ReadVersionAndFlags(reader);
  reader.U32(preDefined_);
  reader.U32(handlerType_);
  reader.Skip(12);
  if (!reader.Ok()) return reader.Finish();
  // The name is the rest of the box, kept as it is (zero-terminated or counted) with a
  // terminator added behind it in memory; a box without one gets an empty name.
  const uint64_t left = reader.Left();
  if (left >= 0xFFFFFFFFu) return kOverrun;
  std::unique_ptr<uint8_t[]> name(new (std::nothrow) uint8_t[left + 1]);
  if (name == nullptr) return kNoMemory;
  reader.Bytes(name.get(), left);
  name[left] = 0;
  name_ = std::move(name);
  nameLength_ = static_cast<uint32_t>(left);
  return reader.Finish();
}

int32_t CMP4HandlerReferenceAtom::CalculateSize() {
  int32_t status = CMP4FullAtom::CalculateSize();
  return status < 0 ? status : AddToSize(20 + uint64_t(nameLength_));
}

int32_t CMP4HandlerReferenceAtom::Write(CMP4BaseStream& stream) {
  BoxWriter writer = WriteFullHeader(stream);
  writer.U32(preDefined_);
  writer.U32(handlerType_);
  writer.Zeros(12);
  writer.Bytes(name_.get(), nameLength_);
  return FinishWrite(writer);
}

}  // namespace mp4box
