#include "boxes/metadata/language_codes.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>

namespace {

struct Entry {
  std::string alpha2, alpha3, bibliographic;
};

// The entries of the iso-codes list of ISO 639-2 that carry a two-letter code.
std::vector<Entry> LoadIsoCodes() {
  std::ifstream in("/usr/share/iso-codes/json/iso_639-2.json");
  std::stringstream text;
  text << in.rdbuf();
  const std::string all = text.str();
  std::vector<Entry> entries;
  const std::regex object("\\{[^{}]*\\}");
  auto field = [](const std::string& block, const char* key) {
    std::smatch m;
    const std::regex pattern(std::string("\"") + key + "\"\\s*:\\s*\"([^\"]*)\"");
    return std::regex_search(block, m, pattern) ? m[1].str() : std::string();
  };
  for (auto it = std::sregex_iterator(all.begin(), all.end(), object); it != std::sregex_iterator(); ++it) {
    const std::string block = it->str();
    Entry e{field(block, "alpha_2"), field(block, "alpha_3"), field(block, "bibliographic")};
    if (!e.alpha2.empty()) entries.push_back(e);
  }
  return entries;
}

TEST(ConvertLanguageCode, EveryCodeOfTheIsoListGivesItsTwoLetterCode) {
  const std::vector<Entry> entries = LoadIsoCodes();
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
  EXPECT_EQ(codes, 204u);
}

TEST(ConvertLanguageCode, CodesWithoutATwoLetterFormGiveNull) {
  for (const char* code : {"und", "mul", "ENG", "engl", "en", ""}) {
    EXPECT_EQ(mp4box::ConvertLanguageCode(code), nullptr) << code;
  }
  EXPECT_EQ(mp4box::ConvertLanguageCode(nullptr), nullptr);
}

}  // namespace
