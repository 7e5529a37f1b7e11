// Copy rule from the host settings record to the internal settings.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "mp4mux.h"
#include "mux/settings/internal_settings.h"

namespace {

using mp4mux::InternalSettings;

TEST(SettingsCopy, MapStreamCompatibility) {
  // The tested values from 0 to 9 stay as they are and 11 becomes 10. A given 10 does not pass
  // through, although 10 is a valid result: like 12, negatives and the extremes, it falls back to
  // 0.
  const struct {
    int32_t given;
    int32_t mapped;
  } cases[] = {{0, 0}, {1, 1}, {2, 2}, {5, 5}, {8, 8}, {9, 9}, {10, 0}, {11, 10},
               {12, 0}, {-1, 0}, {INT32_MIN, 0}, {INT32_MAX, 0}};
  for (const auto& c : cases) {
    EXPECT_EQ(mp4mux::MapStreamCompatibility(c.given), c.mapped) << "given " << c.given;
  }
}

TEST(SettingsCopy, OutputFileNameKeepsAtMost1023Bytes) {
  // A name of 1023 bytes just fits with its terminator; from 1024 on, the end is cut off.
  const struct {
    size_t length;
    size_t kept;
  } cases[] = {{0, 0}, {1023, 1023}, {1024, 1023}, {2000, 1023}};
  for (const auto& c : cases) {
    std::string name(c.length, 'n');
    // A different first letter shows that the start of a long name is kept, not its end.
    if (c.length > 0) name.front() = 'a';
    mp4_m_settings s;
    mp4MuxDefaults(&s, 0);
    s.output_file = name.c_str();
    InternalSettings out;
    // Filled with non-zero bytes, so the terminator checked below can only come from the copy
    // itself.
    std::memset(out.output_file, 'x', sizeof(out.output_file));
    mp4mux::CopyToInternalSettings(s, out);
    EXPECT_EQ(std::string(out.output_file), name.substr(0, c.kept)) << "length " << c.length;
    EXPECT_EQ(out.output_file[c.kept], '\0');
  }
  mp4_m_settings s;
  mp4MuxDefaults(&s, 0);
  InternalSettings out;
  // The defaults leave the name pointer null, and the copy must then empty an old name rather than
  // leave it standing.
  out.output_file[0] = 'x';
  mp4mux::CopyToInternalSettings(s, out);
  EXPECT_STREQ(out.output_file, "") << "no name";
}

// A record with a distinct value in every copied field.
mp4_m_settings DistinctSettings() {
  mp4_m_settings s;
  mp4MuxDefaults(&s, 0);
  s.format_type = 3;
  // The host's 11 is stored as 10, so this field also shows that the mapping is applied during the
  // copy.
  s.stream_compatibility = 11;
  s.frames_per_chunk = 25;
  s.timecode_start = 3600;
  s.atom_ordering = 1;
  s.relaxed_detection = 1;
  // Both 32-bit halves are filled and differ, so a copy of only half the field would be noticed.
  s.value_54 = INT64_C(0x123456789ABCDEF0);
  s.bKeepAUDelimiter = 1;
  s.KeepPS = 1;
  s.RemoveSEI = 1;
  s.SmallAtoms = 1;
  s.value_6c = 0x6C6C;
  s.media_time_offset = 2;
  s.RemoveFiller = 1;
  s.value_78 = 0x7878;
  s.aac_backward_compatible = 1;
  s.Audio_offset_ms = 1234;
  s.InputVideoTimescale = 90000.5;
  s.fragmented = 0x1201;     // only the lowest byte counts
  s.buffering_mode = 0x3402;
  return s;
}

TEST(SettingsCopy, EveryFieldIsTakenOver) {
  const mp4_m_settings s = DistinctSettings();
  InternalSettings out;
  mp4mux::CopyToInternalSettings(s, out);
  EXPECT_EQ(out.format_type, 3);
  EXPECT_EQ(out.stream_compatibility, 10);
  EXPECT_EQ(out.frames_per_chunk, 25);
  EXPECT_EQ(out.timecode_start, 3600);
  EXPECT_EQ(out.atom_ordering, 1);
  EXPECT_EQ(out.relaxed_detection, 1);
  EXPECT_EQ(out.value_54, INT64_C(0x123456789ABCDEF0));
  EXPECT_EQ(out.bKeepAUDelimiter, 1);
  EXPECT_EQ(out.KeepPS, 1);
  EXPECT_EQ(out.RemoveSEI, 1);
  EXPECT_EQ(out.SmallAtoms, 1);
  EXPECT_EQ(out.value_6c, 0x6C6C);
  EXPECT_EQ(out.media_time_offset, 2);
  EXPECT_EQ(out.RemoveFiller, 1);
  EXPECT_EQ(out.value_78, 0x7878);
  EXPECT_EQ(out.aac_backward_compatible, 1);
  EXPECT_EQ(out.Audio_offset_ms, 1234);
  EXPECT_EQ(out.InputVideoTimescale, 90000.5);
  // 0x1201 keeps its lowest byte 0x01, and 0x3402 below keeps 0x02. The upper bytes must not leak
  // into the internal values.
  EXPECT_EQ(out.fragmented, 1);
  EXPECT_EQ(out.buffering_mode, 2);
}

TEST(SettingsCopy, MetadataBlockOnlyWhenItsPointerIsSet) {
  // Larger than the 32 bytes compared, with non-zero values 1 to 40 so that copied bytes cannot be
  // mistaken for cleared ones.
  uint8_t block[40];
  for (size_t i = 0; i < sizeof(block); ++i) block[i] = static_cast<uint8_t>(i + 1);
  mp4_m_settings s = DistinctSettings();
  s.metadata_params = block;
  InternalSettings out;
  mp4mux::CopyToInternalSettings(s, out);
  EXPECT_EQ(std::memcmp(out.metadata_params, block, 32), 0);

  // The same target is used again: its 32 bytes still hold the block and must be cleared, not
  // merely left alone.
  s.metadata_params = nullptr;
  mp4mux::CopyToInternalSettings(s, out);
  const uint8_t zeros[32] = {};
  EXPECT_EQ(std::memcmp(out.metadata_params, zeros, 32), 0);
}

TEST(SettingsCopy, ProviderIsTheValueTheRecordPointsAt) {
  int provider_object = 0;
  void* handle = &provider_object;  // what the host got from the encryption provider factory
  mp4_m_settings s = DistinctSettings();
  // The record holds the address of the host's handle variable. The copy reads through it once, so
  // the internal field must equal the handle and not the variable's address.
  s.encryption_provider = &handle;
  InternalSettings out;
  mp4mux::CopyToInternalSettings(s, out);
  EXPECT_EQ(out.encryption_provider, handle);

  // A null pointer must be noticed before it is read through, and it replaces the handle left by
  // the first copy.
  s.encryption_provider = nullptr;
  mp4mux::CopyToInternalSettings(s, out);
  EXPECT_EQ(out.encryption_provider, nullptr);
}

TEST(SettingsCopy, LeadingSettingsLeaveTheOtherFields) {
  InternalSettings out;
  // Starts from a full copy, so every field checked below holds a known value before the partial
  // copy.
  mp4mux::CopyToInternalSettings(DistinctSettings(), out);
  mp4_m_settings change;
  // This preset brings compatibility 1 and format 0, which must replace the 10 and 3 already
  // there.
  mp4MuxDefaults(&change, 0x4000);
  change.frames_per_chunk = 7;
  change.output_file = "next.mp4";
  mp4mux::CopyLeadingSettings(change, out);
  EXPECT_EQ(out.format_type, 0);
  EXPECT_EQ(out.stream_compatibility, 1);
  EXPECT_EQ(out.frames_per_chunk, 7);
  EXPECT_STREQ(out.output_file, "next.mp4");
  // From here on the old values must survive. The new record has atom_ordering 0 and
  // Audio_offset_ms 500, so a copy reaching too far would show in these two.
  EXPECT_EQ(out.atom_ordering, 1);
  EXPECT_EQ(out.Audio_offset_ms, 1234);
  EXPECT_EQ(out.RemoveFiller, 1);
}

}  // namespace
