// mp4MuxChkSettings: each rule, its exact message, rule order and the format-3 values.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "mp4mux.h"

namespace {

// The print callback has no context argument, so its texts must go to storage it can reach by
// itself. Keeping it per thread stops tests on different threads from mixing their messages.
std::vector<std::string>& Messages() {
  thread_local std::vector<std::string> messages;
  return messages;
}

// Formats as printf would, so the tests see the final text with its numbers. A text longer than
// 1023 characters would be cut, which the expected messages do not come near.
void CapturingPrintf(const char* format, ...) {
  char text[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof(text), format, args);
  va_end(args);
  Messages().emplace_back(text);
}

// Stands in for the host's lookup of callbacks by name. It knows one name and answers null for
// others, which the validation has to cope with.
void* CapturingGetRc(const char* name) {
  if (std::strcmp(name, "err_printf") == 0) return reinterpret_cast<void*>(&CapturingPrintf);
  return nullptr;
}

void* EmptyGetRc(const char*) { return nullptr; }

// Preset 0 passes validation, so in a record made from it a changed field is the only possible
// cause of a failure.
mp4_m_settings DefaultSettings() {
  mp4_m_settings s;
  mp4MuxDefaults(&s, 0);
  return s;
}

// Writes by raw offset, which ties each rule to its place in the record as well as to a field
// name. The offset is not checked.
void Set32(mp4_m_settings& s, size_t offset, int32_t value) {
  std::memcpy(reinterpret_cast<uint8_t*>(&s) + offset, &value, sizeof(value));
}

// 0x84 is no multiple of 8, so the double is copied as bytes rather than written through a pointer
// that might be misaligned.
void SetTimescale(mp4_m_settings& s, double value) {
  std::memcpy(reinterpret_cast<uint8_t*>(&s) + 0x84, &value, sizeof(value));
}

// Result and printed messages of one check.
struct Outcome {
  int32_t result;
  std::vector<std::string> messages;
};

// Runs one validation with the capturing callback and also proves that it only reads the record.
// Messages left by an earlier check are cleared first.
Outcome Check(const mp4_m_settings* s) {
  Messages().clear();
  const mp4_m_settings before = s ? *s : mp4_m_settings{};
  // The braces matter: their elements are evaluated from left to right, so the messages are copied
  // after the check has printed them.
  Outcome outcome{mp4MuxChkSettings(CapturingGetRc, s), Messages()};
  if (s) {
    EXPECT_EQ(std::memcmp(&before, s, sizeof(before)), 0) << "validation changed the record";
  }
  return outcome;
}

// One field value against the rule that checks it: `bad` must fail with `message`, `good`
// (the nearest valid value) must pass.
struct FieldCase {
  size_t offset;
  int32_t bad;
  int32_t good;
  const char* message;
};

// The rows stand in the order in which the rules run, not by offset (0x74 comes before 0x64, 0x7C
// before 0x80). TwoBadFieldsReportTheEarlierRule relies on that, so a new row must go where its
// rule runs.
const FieldCase kFieldCases[] = {
    {0x00, 4, 3, "M426:Invalid format type (4)"},
    {0x00, -1, 0, "M426:Invalid format type (-1)"},
    {0x04, 11, 10, "M427:Invalid stream compatibility setting (11), range is 0 .. 2, or 11"},
    {0x04, 9, 8, "M427:Invalid stream compatibility setting (9), range is 0 .. 2, or 11"},
    {0x04, -1, 0, "M427:Invalid stream compatibility setting (-1), range is 0 .. 2, or 11"},
    {0x44, 2, 1, "M435:Invalid atom_ordering setting (2) for MP4 muxing, please use 0 or 1\n"},
    {0x44, -1, 0, "M435:Invalid atom_ordering setting (-1) for MP4 muxing, please use 0 or 1\n"},
    {0x50, 2, 1, "M436:Invalid atom_ordering setting (2) for MP4 muxing, please use 0 or 1\n"},
    {0x60, 2, 1, "M437:Invalid KeepPS setting (2) for MP4 muxing, please use 0 or 1\n"},
    {0x70, 3, 2,
     "M439:Invalid media_time_offset setting (3) for MP4 muxing, please use 0, 1 or 2\n"},
    {0x70, -1, 0,
     "M439:Invalid media_time_offset setting (-1) for MP4 muxing, please use 0, 1 or 2\n"},
    {0x74, 2, 1, "M440:Invalid RemoveFiller setting (2) for MP4 muxing, please use 0 or 1\n"},
    {0x64, 2, 1, "M441:Invalid RemoveSEI setting (2) for MP4 muxing, please use 0 or 1\n"},
    {0x68, 2, 1, "M442:Invalid SmallAtoms setting (2) for MP4 muxing, please use 0 or 1\n"},
    {0x7C, 2, 1,
     "M445:Invalid AAC backward compatible signaling setting (2) for MP4 muxing, please use 0 or "
     "1\n"},
    {0x80, -1, 0,
     "M444:Invalid Audio_offset_ms setting (-1) for MP4 muxing, please use a value > 0\n"},
};

TEST(SettingsValidation, EachRuleRejectsItsBadValueAndTakesTheNearestValid) {
  for (const FieldCase& c : kFieldCases) {
    SCOPED_TRACE(testing::Message() << "offset 0x" << std::hex << c.offset << std::dec
                                    << " value " << c.bad);
    mp4_m_settings s = DefaultSettings();
    Set32(s, c.offset, c.bad);
    const Outcome bad = Check(&s);
    EXPECT_EQ(bad.result, 1);
    // Compares the whole list, so a second message or a missing line end fails as well.
    EXPECT_EQ(bad.messages, std::vector<std::string>{c.message});

    // Overwrites the bad value in the same record, so nothing but this field decides between
    // failure and success.
    Set32(s, c.offset, c.good);
    const Outcome good = Check(&s);
    EXPECT_EQ(good.result, 0);
    EXPECT_TRUE(good.messages.empty());
  }
}

TEST(SettingsValidation, TwoBadFieldsReportTheEarlierRule) {
  // Comparing neighbours is enough: if each rule comes before the next, the whole order is fixed.
  // Each record breaks two rules, and only the first may print.
  for (size_t i = 0; i + 1 < std::size(kFieldCases); ++i) {
    const FieldCase& first = kFieldCases[i];
    const FieldCase& later = kFieldCases[i + 1];
    // Two rows for one field cannot be combined, as the second write would replace the first.
    if (first.offset == later.offset) continue;
    mp4_m_settings s = DefaultSettings();
    Set32(s, later.offset, later.bad);
    Set32(s, first.offset, first.bad);
    const Outcome outcome = Check(&s);
    EXPECT_EQ(outcome.result, 1);
    EXPECT_EQ(outcome.messages, std::vector<std::string>{first.message});
  }
  // The non-MP4 rule sits between the compatibility range and atom_ordering.
  const struct {
    int32_t format;
    int32_t compatibility;
    const char* message;
  } non_mp4_cases[] = {
      {2, 9, "M427:Invalid stream compatibility setting (9), range is 0 .. 2, or 11"},
      {1, 4, "M430:Invalid stream compatibility setting (4) for non MP4 muxing, please use 0\n"},
  };
  for (const auto& c : non_mp4_cases) {
    mp4_m_settings s = DefaultSettings();
    Set32(s, 0x00, c.format);
    Set32(s, 0x04, c.compatibility);
    Set32(s, 0x44, 2);
    EXPECT_EQ(Check(&s).messages, std::vector<std::string>{c.message}) << "format " << c.format;
  }
  // The timescale comes last of all.
  mp4_m_settings s = DefaultSettings();
  // Both the timescale and the audio offset are bad here, and the offset is the one reported.
  SetTimescale(s, -1.0);
  Set32(s, 0x80, -5);
  EXPECT_EQ(Check(&s).messages,
            std::vector<std::string>{"M444:Invalid Audio_offset_ms setting (-5) for MP4 muxing, "
                                     "please use a value > 0\n"});
}

TEST(SettingsValidation, NonMp4FormatsNeedCompatibilityZero) {
  for (int32_t format : {1, 2}) {
    mp4_m_settings s = DefaultSettings();
    Set32(s, 0x00, format);
    // 4 is accepted with format 0, so it is the format that makes it invalid here, and setting it
    // to 0 is enough to pass.
    Set32(s, 0x04, 4);
    const Outcome outcome = Check(&s);
    EXPECT_EQ(outcome.result, 1);
    EXPECT_EQ(outcome.messages,
              std::vector<std::string>{"M430:Invalid stream compatibility setting (4) for non MP4 "
                                       "muxing, please use 0\n"});
    Set32(s, 0x04, 0);
    EXPECT_EQ(Check(&s).result, 0);
  }
}

TEST(SettingsValidation, CompatibilityPerFormat) {
  struct Case {
    int32_t format;
    int32_t compatibility;
    int32_t result;
  };
  // Format 3 takes 9 and 11 as well and stops at 12 and below 0. Format 0 takes 10 but neither 9
  // nor 11, so its valid values are not one unbroken range. Format 1 refuses both as well.
  const Case cases[] = {
      {3, 0, 0}, {3, 9, 0}, {3, 11, 0}, {3, 10, 0}, {3, 5, 0}, {3, 12, 1}, {3, -1, 1},
      {0, 9, 1}, {0, 11, 1}, {0, 10, 0}, {0, 0, 0},  {1, 9, 1}, {1, 11, 1},
  };
  for (const Case& c : cases) {
    mp4_m_settings s = DefaultSettings();
    Set32(s, 0x00, c.format);
    Set32(s, 0x04, c.compatibility);
    EXPECT_EQ(Check(&s).result, c.result)
        << "format " << c.format << " compatibility " << c.compatibility;
  }
}

TEST(SettingsValidation, TimescaleMustBeFiniteAndNotNegative) {
  struct Case {
    double value;
    const char* printed;  // null: valid
  };
  // The message shows the value as a 32-bit integer: cut towards zero (-3.7 gives -3, -0.5 gives
  // 0), held to the integer limits for infinities and -1e12, and 0 for NaN. The check itself must
  // use the double, or -0.5 would pass as 0. Negative zero is not below zero and passes.
  const Case cases[] = {
      {0.0, nullptr},
      {-0.0, nullptr},
      {90000.0, nullptr},
      {-0.5, "0"},
      {-3.7, "-3"},
      {std::nan(""), "0"},
      {std::numeric_limits<double>::infinity(), "2147483647"},
      {-std::numeric_limits<double>::infinity(), "-2147483648"},
      {-1e12, "-2147483648"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "timescale " << c.value);
    mp4_m_settings s = DefaultSettings();
    SetTimescale(s, c.value);
    const Outcome outcome = Check(&s);
    if (c.printed == nullptr) {
      EXPECT_EQ(outcome.result, 0);
      EXPECT_TRUE(outcome.messages.empty());
    } else {
      EXPECT_EQ(outcome.result, 1);
      EXPECT_EQ(outcome.messages,
                std::vector<std::string>{std::string("M446:Invalid InputVideoTimescale setting (") +
                                         c.printed +
                                         ") for MP4 muxing, please use a value > 0\n"});
    }
  }
}

TEST(SettingsValidation, UncheckedFieldsTakeAnyValue) {
  mp4_m_settings s = DefaultSettings();
  // -7 would break a 0-or-1 rule if one of these fields had any. Frames per chunk (0x08),
  // fragmented (0x8C) and the buffering mode (0x90) are among them.
  const size_t unchecked_32[] = {0x08, 0x38, 0x5C, 0x6C, 0x78, 0x8C, 0x90};
  for (size_t offset : unchecked_32) Set32(s, offset, -7);
  const int64_t value_54 = INT64_MIN;
  // Eight bytes wide, so it is set apart from the 32-bit fields; it ends right before 0x5C.
  std::memcpy(reinterpret_cast<uint8_t*>(&s) + 0x54, &value_54, sizeof(value_54));
  static const char kName[] = "x.mp4";
  s.output_file = kName;
  // Bytes that are no valid text show that the path is not looked into.
  s.output_path = "\xFF not UTF-8";
  EXPECT_EQ(Check(&s).result, 0);
}

TEST(SettingsValidation, NullRecordAndMissingCallbacks) {
  const Outcome outcome = Check(nullptr);
  EXPECT_EQ(outcome.result, 1);
  EXPECT_EQ(outcome.messages, std::vector<std::string>{"M428:Invalid mp4_m_settings parameter"});

  // The result must not depend on whether a message can be printed, be it that there is no lookup
  // function or that the lookup finds nothing.
  EXPECT_EQ(mp4MuxChkSettings(nullptr, nullptr), 1);
  EXPECT_EQ(mp4MuxChkSettings(EmptyGetRc, nullptr), 1);
  mp4_m_settings s = DefaultSettings();
  Set32(s, 0x00, 7);
  EXPECT_EQ(mp4MuxChkSettings(nullptr, &s), 1);
  EXPECT_EQ(mp4MuxChkSettings(EmptyGetRc, &s), 1);
  // With the format valid again, a missing lookup function alone is no failure.
  Set32(s, 0x00, 0);
  EXPECT_EQ(mp4MuxChkSettings(nullptr, &s), 0);
}

}  // namespace
