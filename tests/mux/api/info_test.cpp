// mp4MuxGetAPIExt and the information function.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "mp4mux.h"

namespace {

// Fetches the information function through mp4MuxGetAPIExt, which returns an untyped pointer, and
// checks its answers to known ids, unknown ids and a null buffer. Tests that call it assert first
// that the pointer is not null.
mp4mux_info_fn InformationFunction() {
  return reinterpret_cast<mp4mux_info_fn>(mp4MuxGetAPIExt(1));
}

TEST(ApiInfo, OnlyIdOneGivesAFunction) {
  EXPECT_NE(mp4MuxGetAPIExt(1), nullptr);
  for (uint32_t id : {0u, 2u, 3u, 4u, 5u, 0xFFFFFFFFu}) EXPECT_EQ(mp4MuxGetAPIExt(id), nullptr) << id;
}

TEST(ApiInfo, AnswersWriteExactlyTheirBytes) {
  const struct {
    uint32_t id;
    std::string bytes;
  } cases[] = {
      {3, std::string("\x01\x00\x00\x00", 4)},
      {4, "9.7.9.9267"},
      {5, "QVPLATFORM_X64"},
  };
  const mp4mux_info_fn info = InformationFunction();
  ASSERT_NE(info, nullptr);
  for (const auto& c : cases) {
    char out[32];
    std::memset(out, '#', sizeof(out));
    EXPECT_EQ(info(c.id, out), 0) << c.id;
    EXPECT_EQ(std::string(out, c.bytes.size()), c.bytes) << c.id;
    // The '#' fill shows where writing stopped. The answer to id 4 has 10 characters, so out[10]
    // must still be '#', which also rules out a terminating zero.
    EXPECT_EQ(out[c.bytes.size()], '#') << "guard byte after id " << c.id;
  }
}

TEST(ApiInfo, BadIdOrNullOutFails) {
  const mp4mux_info_fn info = InformationFunction();
  ASSERT_NE(info, nullptr);
  for (uint32_t id : {0u, 1u, 2u, 6u, 0xFFFFFFFFu}) {
    char out[32];
    std::memset(out, '#', sizeof(out));
    EXPECT_EQ(info(id, out), 1) << id;
    // A refused id must leave the buffer as it was.
    EXPECT_EQ(out[0], '#') << id;
  }
  for (uint32_t id : {3u, 4u, 5u}) EXPECT_EQ(info(id, nullptr), 1) << id;
}

}  // namespace
