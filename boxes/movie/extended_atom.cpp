#include "boxes/movie/extended_atom.h"

#include <new>

namespace mp4box {
namespace {

// The twelve bytes that follow the four-letter name in the user type of both forms.
constexpr uint8_t kUserTypeTail[12] = {0x21, 0xD2, 0x4F, 0xCE, 0xBB, 0x88, 0x69, 0x5C, 0xFA, 0xC9, 0xC7, 0x40};

constexpr uint64_t kProfilePayload = 124;
constexpr uint64_t kTrackMetadataPayload = 28;
// The 'MTDT' head (size, type, count) and the time-zone entry, then a length field per entry.
constexpr uint64_t kMovieMetadataFixed = 22 + 6;

constexpr uint16_t kLanguageUnd = 0x55C4;
constexpr uint16_t kLanguageEng = 0x15C7;
constexpr uint16_t kLanguageJpn = 0x2A0E;
constexpr uint16_t kEncodingUtf16 = 1;

// Each entry sits behind a u16 that counts itself too.
constexpr size_t kLargestEntry = 0xFFFF - 2;
// Type, language, encoding, and the terminating zero unit.
constexpr size_t kEntryFixed = 4 + 2 + 2 + 2;

// The web address comes from the build (MP4MUX_TOOL_ADDRESS).
constexpr char kToolBanner[] = "Quornelvane MP4 Multiplexer " MP4MUX_TOOL_ADDRESS;

void PutU16(std::string& out, uint16_t v) {
  out.push_back(static_cast<char>(v >> 8));
  out.push_back(static_cast<char>(v & 0xFF));
}

void PutU32(std::string& out, uint32_t v) {
  PutU16(out, static_cast<uint16_t>(v >> 16));
  PutU16(out, static_cast<uint16_t>(v & 0xFFFF));
}

std::u16string Widen(const char* text) {
  std::u16string units;
  for (const char* p = text; *p != 0; ++p) units.push_back(static_cast<char16_t>(static_cast<uint8_t>(*p)));
  return units;
}

// Units of `text` that fit an entry, ending on a whole character (never between the two
// halves of a surrogate pair).
size_t FittingUnits(const std::u16string& text) {
  const size_t room = (kLargestEntry - kEntryFixed) / 2;
  if (text.size() <= room) return text.size();
  size_t count = room;
  if (count > 0 && (text[count - 1] & 0xFC00) == 0xD800) --count;
  return count;
}

// A metadata entry: type, language, UTF-16 encoding, the text big-endian and a zero unit.
void BuildEntry(std::string& out, uint32_t type, uint16_t language, const std::u16string& text) {
  out.clear();
  const size_t units = FittingUnits(text);
  out.reserve(kEntryFixed + 2 * units);
  PutU32(out, type);
  PutU16(out, language);
  PutU16(out, kEncodingUtf16);
  for (size_t i = 0; i < units; ++i) PutU16(out, text[i]);
  PutU16(out, 0);
}

void WriteEntry(BoxWriter& writer, const std::string& entry) {
  writer.U16(static_cast<uint16_t>(entry.size() + 2));
  writer.Bytes(reinterpret_cast<const uint8_t*>(entry.data()), entry.size());
}

}  // namespace

void CMP4ExtendedAtom::SetKind(uint32_t kind) {
  kind_ = kind;
  const bool profile = kind == FourCC("mpg4") || kind == FourCC("h264");
  if (!profile && kind != FourCC("trak") && kind != FourCC("auth")) return;
  const uint32_t name = profile ? FourCC("PROF") : FourCC("USMT");
  uint8_t userType[16] = {uint8_t(name >> 24), uint8_t(name >> 16), uint8_t(name >> 8), uint8_t(name)};
  for (size_t i = 0; i < sizeof kUserTypeTail; ++i) userType[4 + i] = kUserTypeTail[i];
  SetUserType(userType);
}

void CMP4ExtendedAtom::SetFrameRate(float videoRate, uint32_t audioRate, float frameDelta) {
  // A track of one frame has no frame delta, and then no frame rate.
  frameRate_ = frameDelta > 0 ? static_cast<uint32_t>(videoRate / frameDelta * 65536.0f) : 0;
  audioSampleRate_ = audioRate;
}

void CMP4ExtendedAtom::SetParams32(uint32_t videoBitrate, uint32_t audioBitrate, uint32_t videoMaxBitrate,
                                   uint32_t audioMaxBitrate) {
  videoBitrate_ = videoBitrate;
  audioBitrate_ = audioBitrate;
  videoMaxBitrate_ = videoMaxBitrate;
  audioMaxBitrate_ = audioMaxBitrate;
}

int32_t CMP4ExtendedAtom::SetTitle(const uint16_t* units, size_t count) {
  try {
    title_.assign(units, units + count);
  } catch (const std::bad_alloc&) {
    return kNoMemory;
  }
  return kOk;
}

int32_t CMP4ExtendedAtom::SetString2(const char* text, size_t length) {
  try {
    dateText_.assign(text, length);
  } catch (const std::bad_alloc&) {
    return kNoMemory;
  }
  return kOk;
}

int32_t CMP4ExtendedAtom::BuildEntries() {
  try {
    BuildEntry(toolEntry_, 4, kLanguageEng, Widen(kToolBanner));
    BuildEntry(titleEntry_, 1, kLanguageJpn, title_.empty() ? Widen("NULL") : title_);
    BuildEntry(dateEntry_, 3, kLanguageUnd, Widen(dateText_.c_str()));
  } catch (const std::bad_alloc&) {
    return kNoMemory;
  }
  return kOk;
}

int32_t CMP4ExtendedAtom::CalculateSize() {
  int32_t status = CMP4BaseAtom::CalculateSize();
  if (status < 0) return status;
  if (kind_ == FourCC("mpg4") || kind_ == FourCC("h264")) return AddToSize(kProfilePayload);
  if (kind_ == FourCC("trak")) return AddToSize(kTrackMetadataPayload);
  if (kind_ != FourCC("auth")) return kOk;
  status = BuildEntries();
  if (status < 0) return status;
  return AddToSize(kMovieMetadataFixed + toolEntry_.size() + titleEntry_.size() + dateEntry_.size());
}

int32_t CMP4ExtendedAtom::Read(CMP4BaseStream& stream) { return Reader(stream).Finish(); }

int32_t CMP4ExtendedAtom::Write(CMP4BaseStream& stream) {
  BoxWriter writer = Writer(stream, WriteHeader(stream));
  if (kind_ == FourCC("mpg4") || kind_ == FourCC("h264")) WriteProfile(writer);
  if (kind_ == FourCC("trak")) WriteTrackMetadata(writer);
  if (kind_ == FourCC("auth")) WriteMovieMetadata(writer);
  return FinishWrite(writer);
}

void CMP4ExtendedAtom::WriteProfile(BoxWriter& w) const {
  w.U32(0);
  w.U32(3);
  const uint32_t file_profile[] = {20, FourCC("FPRF"), 0, 0, 0};
  w.U32Array(file_profile, 5);
  const uint32_t audio_profile[] = {44, FourCC("APRF"), 0, audioTrackId_, FourCC("mp4a"), 527, 0,
                                    audioBitrate_, audioMaxBitrate_, audioSampleRate_, 2};
  w.U32Array(audio_profile, 11);
  const bool avc = kind_ == FourCC("h264");
  const uint32_t video_head[] = {52, FourCC("VPRF"), 0, videoTrackId_, avc ? FourCC("avc1") : FourCC("mp4v"),
                                 avc ? 0x014D4015u : 0x100u | videoProfile_};
  w.U32Array(video_head, 6);
  const uint32_t video_rates[] = {2, videoBitrate_, videoMaxBitrate_, frameRate_, frameRate_};
  w.U32Array(video_rates, 5);
  w.U16(width_);
  w.U16(height_);
  w.U16(videoHSpacing_);
  w.U16(videoVSpacing_);
}

void CMP4ExtendedAtom::WriteTrackMetadata(BoxWriter& w) const {
  w.U32(static_cast<uint32_t>(kTrackMetadataPayload));
  w.U32(FourCC("MTDT"));
  w.U16(1);
  w.U16(18);
  w.U32(10);
  w.U16(kLanguageUnd);
  w.U16(0);
  w.U32(1);
  w.U32(0);
}

void CMP4ExtendedAtom::WriteMovieMetadata(BoxWriter& w) const {
  w.U32(static_cast<uint32_t>(kMovieMetadataFixed + toolEntry_.size() + titleEntry_.size() + dateEntry_.size()));
  w.U32(FourCC("MTDT"));
  w.U16(4);
  w.U16(12);
  w.U32(11);
  w.U16(kLanguageUnd);
  w.U16(0);
  w.U16(static_cast<uint16_t>(zoneMinutes_));
  WriteEntry(w, toolEntry_);
  WriteEntry(w, titleEntry_);
  WriteEntry(w, dateEntry_);
}

}  // namespace mp4box
