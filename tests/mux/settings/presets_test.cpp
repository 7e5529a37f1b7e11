// Preset table of mp4MuxDefaults: each preset's whole 4096-byte record and its text.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "mp4mux.h"

namespace {

// One row holds the number passed in, the values in which the presets differ, and the returned
// text. Whatever is not listed here is the same for all rows and is filled in by ExpectedImage.
struct PresetExpectation {
  int32_t preset;
  int32_t format_type;
  int32_t compatibility;
  int32_t media_time_offset;
  int32_t remove_sei;
  int32_t remove_filler;
  int32_t keep_ps;
  int32_t fragmented;
  int32_t buffering_mode;
  const char* text;
};

const char* const kDefault = "Default, MP4 Muxer";
const char* const kSony = "SONY PCM, MP4 Muxer";
// Shared by three presets whose records are not the same: 0x6301 has format 0 and compatibility 0,
// where 0x6300 and 0x6302 have 3 and 11.
const char* const kSmooth = "MS Smooth streaming, MP4 Muxer";

// preset, format, compat, media_time_offset, RemoveSEI, RemoveFiller, KeepPS, fragmented,
// buffering mode, text
const PresetExpectation kExpectations[] = {
    {0x1, 1, 0, 0, 1, 0, 0, 0, 0, "3GP, MP4 Muxer"},
    {0x6000, 1, 0, 0, 1, 0, 0, 0, 0, "3GP, MP4 Muxer"},
    {0x2, 2, 0, 0, 0, 0, 0, 0, 0, "MJ2, MP4 Muxer"},
    {0x7102, 2, 0, 0, 0, 0, 0, 0, 0, "MJ2, MP4 Muxer"},
    {0x4, 0, 4, 2, 1, 1, 0, 0, 0, "QT, MP4 Muxer"},
    {0x5, 0, 5, 0, 0, 0, 0, 0, 0, kSony},
    {0x10100, 0, 5, 0, 0, 0, 0, 0, 0, kSony},
    {0x10101, 0, 5, 0, 0, 0, 0, 0, 0, kSony},
    {0x10102, 0, 5, 0, 0, 0, 0, 0, 0, kSony},
    {0x10103, 0, 5, 0, 0, 0, 0, 0, 0, kSony},
    {0x10104, 0, 5, 0, 0, 0, 0, 0, 0, kSony},
    {0x10105, 0, 5, 0, 0, 0, 0, 0, 0, kSony},
    {0x10110, 0, 5, 0, 0, 0, 0, 0, 0, kSony},
    {0x10111, 0, 5, 0, 0, 0, 0, 0, 0, kSony},
    {0x10112, 0, 5, 0, 0, 0, 0, 0, 0, kSony},
    {0x10113, 0, 5, 0, 0, 0, 0, 0, 0, kSony},
    {0x10114, 0, 5, 0, 0, 0, 0, 0, 0, kSony},
    {0x10115, 0, 5, 0, 0, 0, 0, 0, 0, kSony},
    {0x10116, 0, 5, 0, 0, 0, 0, 0, 0, kSony},
    {0x10117, 0, 5, 0, 0, 0, 0, 0, 0, kSony},
    {0x6, 0, 6, 0, 0, 0, 0, 0, 0, "Flash, MP4 Muxer"},
    {0x11010, 0, 6, 0, 0, 0, 0, 0, 0, "Flash, MP4 Muxer"},
    {0x11011, 0, 6, 0, 0, 0, 0, 0, 0, "Flash, MP4 Muxer"},
    {0x7, 0, 7, 1, 0, 1, 0, 0, 0, "iPhone, MP4 Muxer"},
    {0x2800, 0, 0, 0, 0, 0, 1, 0, 0, "AVC HD, MP4 Muxer"},
    {0x3000, 0, 0, 0, 0, 0, 1, 0, 0, "Blu-ray, MP4 Muxer"},
    {0x3001, 0, 0, 0, 0, 0, 1, 0, 0, "Blu-ray, MP4 Muxer"},
    {0x4000, 0, 1, 0, 0, 1, 0, 0, 0, "PSP, MP4 Muxer"},
    {0x4001, 0, 1, 0, 0, 1, 0, 0, 0, "PSP, MP4 Muxer"},
    {0x4002, 0, 1, 0, 0, 1, 0, 0, 0, "PSP, MP4 Muxer"},
    {0x5000, 0, 2, 1, 1, 1, 0, 0, 0, "iPOD, MP4 Muxer"},
    {0x5001, 0, 2, 1, 1, 1, 0, 0, 0, "iPOD, MP4 Muxer"},
    {0x5010, 0, 8, 1, 1, 1, 0, 0, 0, "iPOD, MP4 Muxer"},
    {0x6200, 0, 3, 0, 0, 0, 0, 0, 0, "ISMA, MP4 Muxer"},
    {0x6300, 3, 11, 0, 0, 0, 0, 1, 0, kSmooth},
    {0x6302, 3, 11, 0, 0, 0, 0, 1, 0, kSmooth},
    {0x6301, 0, 0, 0, 0, 0, 0, 1, 0, kSmooth},
    {0x12000, 0, 0, 0, 0, 0, 0, 0, 0, "Silverlight, MP4 Muxer"},
    // Numbers of no preset, also right beside the ranges, give the defaults.
    {0x0, 0, 0, 0, 0, 0, 0, 0, 2, kDefault},
    {0x3, 0, 0, 0, 0, 0, 0, 0, 2, kDefault},
    {0x7777, 0, 0, 0, 0, 0, 0, 0, 2, kDefault},
    {0x4003, 0, 0, 0, 0, 0, 0, 0, 2, kDefault},
    {0x100FF, 0, 0, 0, 0, 0, 0, 0, 2, kDefault},
    {0x10106, 0, 0, 0, 0, 0, 0, 0, 2, kDefault},
    {0x10118, 0, 0, 0, 0, 0, 0, 0, 2, kDefault},
    {0x6303, 0, 0, 0, 0, 0, 0, 0, 2, kDefault},
    {-1, 0, 0, 0, 0, 0, 0, 0, 2, kDefault},
};

// Copies the bytes instead of storing through a cast pointer, as the image is a plain byte buffer.
// The offset is not checked and must leave room for four bytes within the image.
void Put32(std::vector<uint8_t>& image, size_t offset, int32_t value) {
  std::memcpy(image.data() + offset, &value, sizeof(value));
}

// The record a preset must produce, built from raw offsets.
std::vector<uint8_t> ExpectedImage(const PresetExpectation& e) {
  // Starting from zeros makes every byte not set below part of the expectation: pointers must be
  // null, and gaps and the unused end of the record must be cleared.
  std::vector<uint8_t> image(4096, 0);
  Put32(image, 0x00, e.format_type);
  Put32(image, 0x04, e.compatibility);
  // Not in the table because every row has it, like the 500 at 0x80. For preset 0x5010 the image
  // thus holds 10 and 500, compatibility 8, and a 1 each at 0x64, 0x70 and 0x74.
  Put32(image, 0x08, 10);   // frames per chunk
  Put32(image, 0x60, e.keep_ps);
  Put32(image, 0x64, e.remove_sei);
  Put32(image, 0x70, e.media_time_offset);
  Put32(image, 0x74, e.remove_filler);
  Put32(image, 0x80, 500);  // Audio_offset_ms
  Put32(image, 0x8C, e.fragmented);
  Put32(image, 0x90, e.buffering_mode);
  return image;
}

TEST(SettingsPresets, EachPresetGivesItsRecordAndText) {
  for (const PresetExpectation& e : kExpectations) {
    SCOPED_TRACE(testing::Message() << "preset 0x" << std::hex << e.preset);
    // A fill that no expected zero can match, so a byte the function skips is found.
    std::vector<uint8_t> actual(4096, 0xA5);  // every byte must be written
    const char* text = mp4MuxDefaults(reinterpret_cast<mp4_m_settings*>(actual.data()), e.preset);
    // Must stop here on null, since the string comparison and the byte loop need a successful
    // call.
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, e.text);
    const std::vector<uint8_t> expected = ExpectedImage(e);
    for (size_t i = 0; i < expected.size(); ++i) {
      // An assertion rather than an expectation: one wrong field would otherwise report byte after
      // byte. It ends the test, so later presets are not compared in that run.
      ASSERT_EQ(actual[i], expected[i]) << "first difference at offset 0x" << std::hex << i;
    }
  }
}

// Ties the preset table to the validation rules. The rows with compatibility 11 pass only because
// they also set format 3; the same value with format 0 is rejected. No callback source is given,
// so only the result is looked at.
TEST(SettingsPresets, EveryPresetValidates) {
  for (const PresetExpectation& e : kExpectations) {
    mp4_m_settings s;
    mp4MuxDefaults(&s, e.preset);
    EXPECT_EQ(mp4MuxChkSettings(nullptr, &s), 0) << "preset 0x" << std::hex << e.preset;
  }
}

// A valid preset number is used, so the null can only be due to the missing record: no text is
// returned when nothing was filled in.
TEST(SettingsPresets, NullRecordGivesNull) { EXPECT_EQ(mp4MuxDefaults(nullptr, 0x4000), nullptr); }

}  // namespace
