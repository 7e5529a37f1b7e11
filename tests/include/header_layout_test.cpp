// The public header in C++ and in C (header_c_test.c) gives the expected layout, and a C host
// can use the interface.
#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

#include "header_layout_items.h"
#include "mp4mux.h"

extern "C" const size_t* mp4mux_c_layout(size_t* count);
extern "C" int mp4mux_c_host_steps(void);

namespace {

TEST(HeaderLayout, CAndCppGiveTheExpectedLayout) {
#define EXPECTED_SIZE(type, expected) size_t{expected},
#define EXPECTED_OFFSET(type, member, expected) size_t{expected},
#define CPP_SIZE(type, expected) sizeof(type),
#define CPP_OFFSET(type, member, expected) offsetof(type, member),
  const std::vector<size_t> expected = {MP4MUX_LAYOUT_ITEMS(EXPECTED_SIZE, EXPECTED_OFFSET)};
  const std::vector<size_t> cpp = {MP4MUX_LAYOUT_ITEMS(CPP_SIZE, CPP_OFFSET)};
  size_t count = 0;
  const size_t* c = mp4mux_c_layout(&count);
  EXPECT_EQ(cpp, expected);
  EXPECT_EQ(std::vector<size_t>(c, c + count), expected);
}

TEST(HeaderLayout, CHostFillsChecksAndReadsBack) { EXPECT_EQ(mp4mux_c_host_steps(), 0); }

}  // namespace
