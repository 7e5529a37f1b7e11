/*
 * Checks the lookup from three-letter to two-letter language codes against the ISO 639-2 list
 * installed on the machine. Plain string searches cut the list into objects, and the entries that
 * have a two-letter code are looked up by both of their three-letter spellings. A second test
 * covers input that must give null.
 */
#include "boxes/metadata/language_codes.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Entry {
  std::string alpha2, alpha3, bibliographic;
};

// The value of "key" in one JSON object of the list ("" when absent).
std::string Field(const std::string& object, const std::string& key) {
  const std::string quoted = "\"" + key + "\"";
  const size_t at = object.find(quoted);
  if (at == std::string::npos) return "";
  const size_t open = object.find('"', object.find(':', at + quoted.size()));
  const size_t close = object.find('"', open + 1);
  // With no opening quote, open + 1 wraps to 0 and close may still be found, so both positions are
  // tested.
  return open == std::string::npos || close == std::string::npos ? "" : object.substr(open + 1, close - open - 1);
}

// The entries of the iso-codes list of ISO 639-2 that carry a two-letter code (its objects
// hold no nested braces).
std::vector<Entry> LoadIsoCodes() {
  std::ifstream in("/usr/share/iso-codes/json/iso_639-2.json");
  std::stringstream text;
  text << in.rdbuf();
  const std::string all = text.str();
  std::vector<Entry> entries;
  // Starting at 1 skips the brace of the enclosing object, which would otherwise swallow the first
  // entry.
  for (size_t open = all.find('{', 1); open != std::string::npos; open = all.find('{', open + 1)) {
    const size_t close = all.find('}', open);
    if (close == std::string::npos) break;
    const std::string object = all.substr(open, close - open + 1);
    Entry e{Field(object, "alpha_2"), Field(object, "alpha_3"), Field(object, "bibliographic")};
    if (!e.alpha2.empty()) entries.push_back(e);
  }
  return entries;
}

TEST(ConvertLanguageCode, EveryCodeOfTheIsoListGivesItsTwoLetterCode) {
  const std::vector<Entry> entries = LoadIsoCodes();
  // An unreadable file gives an empty list; this stops the test instead of letting the loop pass
  // on nothing.
  ASSERT_EQ(entries.size(), 184u) << "iso-codes (scripts/setup) provides the list";
  size_t codes = 0;
  for (const Entry& e : entries) {
    for (const std::string& three : {e.alpha3, e.bibliographic}) {
      if (three.empty()) continue;
      ++codes;
      const char* two = mp4box::ConvertLanguageCode(three.c_str());
      ASSERT_NE(two, nullptr) << three;
      EXPECT_EQ(two, e.alpha2) << three;
    }
  }
  // 184 alpha_3 codes plus 20 separate bibliographic ones.
  EXPECT_EQ(codes, 204u);
}

TEST(ConvertLanguageCode, CodesWithoutATwoLetterFormGiveNull) {
  // "ENG" shows that case matters, "engl" that a matching prefix is not enough.
  for (const char* code : {"und", "mul", "ENG", "engl", "en", ""}) {
    EXPECT_EQ(mp4box::ConvertLanguageCode(code), nullptr) << code;
  }
  EXPECT_EQ(mp4box::ConvertLanguageCode(nullptr), nullptr);
}

}  // namespace
