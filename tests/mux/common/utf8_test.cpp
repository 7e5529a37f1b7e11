// UTF-8 helpers.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "mux/common/utf8.h"
#include "support/alloc_fail.h"

namespace {

using mp4mux::IsValidUtf8;
using mp4mux::Utf16Length;

TEST(Utf8, Validity) {
  const struct {
    const char* text;
    bool valid;
  } cases[] = {
      {"", true},
      {"plain/ascii path", true},
      {"\xC3\xA9t\xC3\xA9", true},              // two-byte sequences
      {"\xE2\x82\xAC", true},                   // three bytes
      {"\xF0\x9F\x8E\xAC", true},               // four bytes
      {"\xC0\x80", true},                       // overlong forms pass
      {"\xED\xA0\x80", true},                   // so do surrogates
      {"\xF5\x80\x80\x80", true},               // above U+10FFFF still has a valid form
      {"\x80", false},                          // lone continuation byte
      {"a\xBF", false},
      {"\xF8\x88\x80\x80\x80", false},          // no five-byte form
      {"\xFF", false},
      {"\xC3", false},                          // cut short by the terminator
      {"\xE2\x82", false},
      {"\xF0\x9F\x8E", false},
      {"\xE2\x28\xA1", false},                  // non-continuation inside a sequence
  };
  for (const auto& c : cases) EXPECT_EQ(IsValidUtf8(c.text), c.valid) << c.text;
  EXPECT_FALSE(IsValidUtf8(nullptr));
}

TEST(Utf8, Utf16LengthCountsTheTerminator) {
  EXPECT_EQ(Utf16Length(""), 1u);
  EXPECT_EQ(Utf16Length("abc"), 4u);
  EXPECT_EQ(Utf16Length("\xC3\xA9\xE2\x82\xAC"), 3u);
  EXPECT_EQ(Utf16Length("\xF0\x9F\x8E\xAC"), 3u);
  EXPECT_EQ(Utf16Length(nullptr), 0u);
}

// Converts a whole string with a destination as large as its UTF-16 length.
std::vector<uint16_t> Convert(const char* text, int32_t* result) {
  std::vector<uint16_t> out(Utf16Length(text), 0xEEEE);
  *result = mp4mux::Utf8ToUtf16(text, out.data(), out.size(),
                                static_cast<int32_t>(std::strlen(text) + 1));
  return out;
}

TEST(Utf8, ConvertsToUtf16) {
  const struct {
    const char* text;
    std::vector<uint16_t> units;
  } cases[] = {
      {"", {0}},
      {"a/b", {'a', '/', 'b', 0}},
      {"\xC3\xA9", {0xE9, 0}},
      {"\xE2\x82\xAC", {0x20AC, 0}},
      {"\xF0\x9F\x8E\xAC", {0xD83C, 0xDFAC, 0}},
      {"\xF4\x8F\xBF\xBF", {0xDBFF, 0xDFFF, 0}},  // U+10FFFF
      {"x\xF0\x90\x80\x80y", {'x', 0xD800, 0xDC00, 'y', 0}},
  };
  for (const auto& c : cases) {
    int32_t result = 0;
    EXPECT_EQ(Convert(c.text, &result), c.units) << c.text;
    EXPECT_EQ(result, static_cast<int32_t>(c.units.size())) << c.text;
  }
}

TEST(Utf8, ConversionFailures) {
  int32_t result = -2;
  Convert("\xF5\x80\x80\x80", &result);  // valid form, above U+10FFFF
  EXPECT_EQ(result, 0);

  uint16_t out[8];
  EXPECT_EQ(mp4mux::Utf8ToUtf16(nullptr, out, 8, 1), 0);
  EXPECT_EQ(mp4mux::Utf8ToUtf16("a", nullptr, 8, 2), 0);
  EXPECT_EQ(mp4mux::Utf8ToUtf16("a", out, 8, 0), 0);
  EXPECT_EQ(mp4mux::Utf8ToUtf16("a", out, 8, -1), 0);
  // A destination too small for the text is never overrun.
  uint16_t small[3] = {0xEEEE, 0xEEEE, 0xEEEE};
  EXPECT_EQ(mp4mux::Utf8ToUtf16("\xF0\x9F\x8E\xAC\xF0\x9F\x8E\xAC", small, 2, 9), 0);
  EXPECT_EQ(small[2], 0xEEEE);
  {
    testsupport::ScopedAllocationFailure fail(1);
    EXPECT_EQ(mp4mux::Utf8ToUtf16("abc", out, 8, 4), -1);
  }
}

TEST(Utf8, Utf32DecodingOfUncheckedInput) {
  uint32_t out[8] = {};
  // A byte that cannot lead repeats the code point before it (0 at the start).
  const uint8_t stray[] = {0x80, 'a', 0xFF, 0};
  EXPECT_EQ(mp4mux::Utf8ToUtf32(stray, out, 4), 4);
  EXPECT_EQ(out[0], 0u);
  EXPECT_EQ(out[1], uint32_t{'a'});
  EXPECT_EQ(out[2], uint32_t{'a'});
  EXPECT_EQ(out[3], 0u);
  // Continuation bits are taken whatever the high bits say.
  const uint8_t loose[] = {0xC3, 0x29};
  EXPECT_EQ(mp4mux::Utf8ToUtf32(loose, out, 2), 1);
  EXPECT_EQ(out[0], 0xE9u);
  // A sequence running past the given bytes is not read.
  const uint8_t cut[] = {'b', 0xE2, 0x82};
  EXPECT_EQ(mp4mux::Utf8ToUtf32(cut, out, 3), 1);
  EXPECT_EQ(mp4mux::Utf8ToUtf32(cut, out, 0), 0);
}

}  // namespace
