// Box settings derived from the muxer settings, the settings dump, and the file-type brands.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "boxes/movie/file_type_atom.h"
#include "mux/engine/brands.h"
#include "mux/engine/derived_box_settings.h"

namespace {

using mp4box::FourCC;
using mp4mux::DeriveBoxSettings;
using mp4mux::InternalSettings;

// Every option the modes force is set in the input, so that a forced 0 shows.
InternalSettings AllOptionsOn(int32_t compatibility, int32_t format) {
  InternalSettings s;
  s.stream_compatibility = compatibility;
  s.format_type = format;
  s.bKeepAUDelimiter = s.KeepPS = s.RemoveSEI = s.SmallAtoms = s.RemoveFiller = 1;
  s.media_time_offset = 2;
  return s;
}

// FlagsOf and the rows of kMp4Rows fill this by position, so a member that is added or moved must
// be changed there as well; neighbours of the same type would otherwise swap without a compile
// error.
struct Flags {
  uint32_t isma, psp, ipod, generic, sony_pcm, qt, mj2, flash;
  uint32_t keep_aud, keep_ps, remove_sei, small_atoms, remove_filler, profile;
  bool ordering_off;
};

Flags FlagsOf(const mp4mux::DerivedBoxSettings& d) {
  const mp4_box_settings& b = d.box;
  return {b.bIsISMACompatibility, b.bISForSonyPSP, b.bIsForiPod, b.bIsGenericMP4, b.bIsSonyPcm,
          b.bIsQuickTimeFormat,   b.bIsMJ2Format,  b.bIsFlashFormat, b.bKeepAUDelimiter, b.bKeepPS,
          b.bRemoveSEI,           b.bSmallAtoms,   b.bRemoveFiller, b.compatibilityProfile, d.atom_ordering_off};
}

// Turns the flags into one line, so that a mismatch prints every flag by name and Flags needs no
// comparison operator.
std::string Describe(const Flags& f) {
  char text[256];
  std::snprintf(text, sizeof text,
                "isma %u psp %u ipod %u generic %u pcm %u qt %u mj2 %u flash %u | aud %u ps %u sei %u small %u "
                "filler %u profile %u | ordering off %d",
                f.isma, f.psp, f.ipod, f.generic, f.sony_pcm, f.qt, f.mj2, f.flash, f.keep_aud, f.keep_ps,
                f.remove_sei, f.small_atoms, f.remove_filler, f.profile, f.ordering_off);
  return text;
}

// Expected flags for MP4 output, by stream compatibility.
const struct {
  // The rows assume the input of AllOptionsOn, so a 0 under aud, ps, sei, small or filler means
  // the mode forces the option off. A 1 there may be forced or merely passed on; the
  // ForcedOnValues test tells the two apart.
  int32_t compatibility;
  Flags mp4;
} kMp4Rows[] = {
    //      isma psp ipod gen pcm qt mj2 fl | aud ps sei small filler prof | off
    {0, {0, 0, 0, 1, 0, 0, 0, 0, 1, 1, 1, 1, 1, 0, false}},
    {1, {0, 1, 0, 0, 0, 0, 0, 0, 1, 0, 1, 1, 1, 0, true}},
    {2, {0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 0, false}},
    {3, {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 0, true}},
    {4, {0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 1, 1, 0, false}},
    {5, {0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 1, 0, false}},
    {6, {0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 1, 1, 1, 0, false}},
    {7, {0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0, false}},
    {8, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 8, false}},
    {10, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 10, false}},
};

// What each format does to the MP4 flags.
Flags ForFormat(Flags f, int32_t format, int32_t compatibility) {
  // Formats 1 to 3 are applied on top of the compatibility row, and whatever a case does not
  // assign stays as the row has it. Compatibility 5 as 3GP, for example, still has sony_pcm set,
  // and compatibility 8 keeps profile 8.
  switch (format) {
    case 1:  // 3GP
      f.psp = f.ipod = f.isma = f.qt = f.mj2 = f.flash = f.keep_aud = 0;
      f.generic = 1;
      break;
    // Unlike 3GP, this clears generic and leaves keep_aud alone, so compatibility 0 still keeps
    // its delimiters here.
    case 2:  // Motion JPEG 2000
      f.psp = f.ipod = f.qt = f.isma = f.generic = f.flash = 0;
      f.mj2 = 1;
      break;
    // The brand flags of the row survive. The profile becomes the raw compatibility number, so
    // compatibility 1 gives profile 1 where MP4 output gives 0.
    case 3:
      f.keep_aud = 1;
      f.keep_ps = f.remove_sei = f.remove_filler = 0;
      f.profile = static_cast<uint32_t>(compatibility);
      break;
    default:
      break;
  }
  return f;
}

TEST(EngineBoxSettings, CompatibilityTimesFormat) {
  for (const auto& row : kMp4Rows) {
    for (int32_t format = 0; format <= 3; ++format) {
      const auto derived = DeriveBoxSettings(AllOptionsOn(row.compatibility, format), 1234);
      const Flags expected = ForFormat(row.mp4, format, row.compatibility);
      EXPECT_EQ(Describe(FlagsOf(derived)), Describe(expected))
          << "compatibility " << row.compatibility << " format " << format;
      EXPECT_EQ(derived.box.valid, 1u);
      EXPECT_EQ(derived.box.nMedia_time_offset, 2u);
      EXPECT_EQ(derived.box.creationTime, 1234);
    }
  }
}

// With every option off in the input, the values the modes force on show.
TEST(EngineBoxSettings, ForcedOnValues) {
  // Read together with kMp4Rows, where the same options are on in the input. Compatibility 4 has
  // remove_sei 1 in both tables, so it is forced on; compatibility 2 has 0 here and 1 there, so it
  // follows the input; compatibility 7 has 0 in both, so it is forced off.
  const struct {
    int32_t compatibility;
    uint32_t keep_aud, remove_sei, remove_filler;
  } rows[] = {{0, 0, 0, 0}, {1, 1, 0, 1}, {2, 0, 0, 1}, {3, 0, 0, 0}, {4, 0, 1, 1},
              {5, 0, 0, 0}, {6, 0, 0, 0}, {7, 0, 0, 1}, {8, 0, 1, 1}, {10, 0, 1, 1}};
  for (const auto& row : rows) {
    InternalSettings s;
    s.stream_compatibility = row.compatibility;
    const mp4_box_settings b = DeriveBoxSettings(s, 0).box;
    EXPECT_EQ(b.bKeepAUDelimiter, row.keep_aud) << row.compatibility;
    EXPECT_EQ(b.bRemoveSEI, row.remove_sei) << row.compatibility;
    EXPECT_EQ(b.bRemoveFiller, row.remove_filler) << row.compatibility;
    // No compatibility forces either of these on; a zero sum checks both at once.
    EXPECT_EQ(b.bKeepPS + b.bSmallAtoms, 0u) << row.compatibility;
    // Format 3 turns the delimiters on whatever the compatibility, even from an input of 0.
    s.format_type = 3;
    EXPECT_EQ(DeriveBoxSettings(s, 0).box.bKeepAUDelimiter, 1u) << row.compatibility;
  }
}

TEST(EngineBoxSettings, CopiedFields) {
  InternalSettings s;
  s.Audio_offset_ms = 500;
  s.InputVideoTimescale = 29.97;
  // Any value but 0 or 1 would do: the box field must come out as 1, not as a copy of 7.
  s.fragmented = 7;
  s.buffering_mode = 2;
  s.timecode_start = 3600;
  s.frames_per_chunk = 0;
  auto d = DeriveBoxSettings(s, 0);
  EXPECT_EQ(d.box.audioOffsetMs, 500u);
  EXPECT_EQ(d.box.inputVideoTimescale, 29.97);
  EXPECT_EQ(d.box.fragmented, 1);
  EXPECT_EQ(d.box.bufferingMode, 2);
  EXPECT_EQ(d.box.timecodeStart, 3600);
  EXPECT_EQ(d.box.metadataParameters[5], 0) << "metadata parameters without a first byte stay zero";
  // With a nonzero first byte the block is carried over, so the byte at index 5 has to arrive.
  s.metadata_params[0] = 1;
  s.metadata_params[5] = 9;
  d = DeriveBoxSettings(s, 0);
  EXPECT_EQ(d.box.metadataParameters[5], 9);
}

TEST(EngineBoxSettings, FramesPerChunk) {
  // Zero and negative settings fall back to 10 frames; positive ones are used as given.
  const struct {
    int32_t setting, used;
  } cases[] = {{0, 10}, {-3, 10}, {1, 1}, {25, 25}};
  for (const auto& c : cases) {
    InternalSettings s;
    s.frames_per_chunk = c.setting;
    EXPECT_EQ(mp4mux::FramesPerChunk(s), c.used) << c.setting;
  }
}

// CaptureLine gets no context argument and writes through this pointer unconditionally. A test
// must aim it at a live vector before passing CaptureLine on, and set it back to null before that
// vector goes out of scope.
std::vector<std::string>* g_lines = nullptr;

void CaptureLine(const char* format, ...) {
  va_list args;
  va_start(args, format);
  char text[256];
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  g_lines->push_back(text);
}

TEST(EngineBoxSettings, DumpLinesInOrder) {
  std::vector<std::string> lines;
  g_lines = &lines;
  // Compatibility 7 with all options on gives a mix of values: bRemoveSEI is forced to 0, while
  // bRemoveFiller and bSmallAtoms stay 1. A line printed with the wrong field is more likely to
  // show.
  auto d = DeriveBoxSettings(AllOptionsOn(7, 0), 0);
  mp4mux::DumpBoxSettings(d.box, CaptureLine);
  const std::vector<std::string> expected = {
      "bIsFlashFormat 0\n", "bIsForiPod 1\n", "bISForSonyPSP 0\n", "bIsISMACompatibility 0\n",
      "bIsMJ2Format 0\n",   "bIsQuickTimeFormat 0\n", "bKeepAUDelimiter 0\n", "bKeepPS 0\n",
      "bRemoveFiller 1\n",  "bRemoveSEI 0\n", "bSmallAtoms 1\n", "nMedia_time_offset 2\n"};
  EXPECT_EQ(lines, expected);
  lines.clear();
  // A null callback is allowed and means no output.
  mp4mux::DumpBoxSettings(d.box, nullptr);
  EXPECT_TRUE(lines.empty());
  g_lines = nullptr;
}

// ---- brands ----

struct BrandCase {
  const char* name;
  int32_t compatibility;
  int32_t format;
  int32_t timecode_start;
  // Only the value 2 matters: it is passed to SetBrands as true, any other count as false.
  uint32_t streams;
  const char* major;
  std::vector<const char*> compatible;
};

std::string BrandText(uint32_t b) {
  char t[5] = {char(b >> 24), char(b >> 16), char(b >> 8), char(b), 0};
  // Zero bytes become '0' so that an all-zero brand reads "0000", as in the Sony PCM row. The loop
  // also overwrites the terminator, which is why the string below is built with an explicit length
  // of 4.
  for (char& c : t) {
    if (c == 0) c = '0';
  }
  return std::string(t, 4);
}

// Writes the box and reads back its brands.
std::vector<std::string> WrittenBrands(mp4box::CMP4FileTypeAtom& ftyp, uint32_t* minor) {
  mp4box::CMP4BaseStream stream;
  // The order is fixed: CalculateSize settles the size that GetSize reports, the buffer is created
  // with it, and only then can the box be written.
  EXPECT_EQ(ftyp.CalculateSize(), 0);
  EXPECT_EQ(stream.CreateWriteBuffer(ftyp.GetSize()), 0);
  EXPECT_EQ(ftyp.Write(stream), 0);
  const uint8_t* p = stream.GetBuffer();
  auto u32 = [p](size_t at) { return uint32_t(p[at]) << 24 | uint32_t(p[at + 1]) << 16 | uint32_t(p[at + 2]) << 8 | p[at + 3]; };
  std::vector<std::string> brands{BrandText(u32(8))};
  *minor = u32(12);
  // After the 8-byte box header come the major brand at 8 and the minor version at 12; compatible
  // brands fill the rest, four bytes each. Three of them make a 28-byte box, read at 16, 20 and
  // 24.
  for (size_t at = 16; at < ftyp.GetSize(); at += 4) brands.push_back(BrandText(u32(at)));
  return brands;
}

TEST(EngineBrands, Rows) {
  // The order of compatible brands is part of the expectation. The "3gp psp" row shows the format
  // winning over the compatibility, and the two QuickTime rows differ only in the timecode start,
  // which changes the major brand.
  const BrandCase cases[] = {
      {"psp 2 streams", 1, 0, 0, 2, "MSNV", {"MSNV", "mp42", "isom"}},
      {"ipod", 2, 0, 0, 1, "M4V ", {"M4V ", "mp42", "isom"}},
      {"iphone", 7, 0, 0, 1, "M4V ", {"M4V ", "mp42", "isom"}},
      {"isma", 3, 0, 0, 1, "mp42", {"isom", "mp42"}},
      {"sony pcm", 5, 0, 0, 1, "mp42", {"mp42", "0000"}},
      {"quicktime", 4, 0, 0, 1, "mp42", {"mp42", "mp41"}},
      {"quicktime timecode", 4, 0, 10, 1, "qt  ", {"mp42", "mp41"}},
      {"flash", 6, 0, 0, 1, "mp42", {"mp42", "isom"}},
      {"profile 8", 8, 0, 0, 1, "mp42", {"mp42", "isom"}},
      {"profile 10", 10, 0, 0, 1, "ccff", {"iso6"}},
      {"generic", 0, 0, 0, 1, "mp42", {"isom", "mp42"}},
      {"3gp", 0, 1, 0, 1, "3gp5", {"isom", "3gp4", "mp41", "mp42"}},
      {"3gp psp", 1, 1, 0, 2, "3gp5", {"isom", "3gp4", "mp41", "mp42"}},
      {"format 3", 9, 3, 0, 1, "ccff", {"iso6"}},
  };
  for (const BrandCase& c : cases) {
    InternalSettings s;
    s.stream_compatibility = c.compatibility;
    s.format_type = c.format;
    s.timecode_start = c.timecode_start;
    // Not const, because SetBrands may change the settings, as the PSP fallback test shows. The
    // context points into this object, so it must stay alive while the box is in use.
    auto d = DeriveBoxSettings(s, 0);
    mp4box::MP4TreeContext context{&d.box, nullptr};
    mp4box::CMP4FileTypeAtom ftyp(&context);
    ASSERT_EQ(mp4mux::SetBrands(ftyp, d.box, c.format, c.streams == 2, nullptr), 0) << c.name;
    uint32_t minor = 0;
    std::vector<std::string> expected{c.major};
    for (const char* b : c.compatible) expected.push_back(b);
    EXPECT_EQ(WrittenBrands(ftyp, &minor), expected) << c.name;
    // The minor version is checked by row name, so renaming one of these two rows would silently
    // drop its check.
    if (std::string(c.name) == "psp 2 streams") {
      EXPECT_EQ(minor, 0x012928C0u);
    }
    if (std::string(c.name) == "ipod") {
      EXPECT_EQ(minor, 1u);
    }
  }
}

TEST(EngineBrands, PspWithoutOneVideoAndOneAudioFallsBackWithOneMessage) {
  std::vector<std::string> lines;
  g_lines = &lines;
  InternalSettings s;
  s.stream_compatibility = 1;
  auto d = DeriveBoxSettings(s, 0);
  mp4box::MP4TreeContext context{&d.box, nullptr};
  mp4box::CMP4FileTypeAtom ftyp(&context);
  // False says the input is not one video and one audio stream, which the PSP mode requires. The
  // call still succeeds, because the fallback is reported as a message and not as an error code.
  ASSERT_EQ(mp4mux::SetBrands(ftyp, d.box, 0, false, CaptureLine), 0);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "Error, PSP needs one audio and one video stream as input, reset to standard muxing\n");
  // The flag is cleared in the settings themselves, so code that uses them later also sees
  // standard muxing.
  EXPECT_EQ(d.box.bISForSonyPSP, 0u);
  uint32_t minor = 0;
  // The first entry is the major brand; all three match the generic row of the table above.
  EXPECT_EQ(WrittenBrands(ftyp, &minor), (std::vector<std::string>{"mp42", "isom", "mp42"}));
  g_lines = nullptr;
}

}  // namespace
