// The end of a stream: the last cut's failure reaches the caller, and the input is reset
// either way.
#include <gtest/gtest.h>

#include "parsers/framework/parser_base.h"
#include "tests/parsers/fakes.h"

namespace {

// Holds every byte until the end, which then fails with `finalStatus`.
class FinalCutParser : public CMP4StreamParserBase {
 public:
  using CMP4StreamParserBase::CMP4StreamParserBase;
  int32_t Parse(bool final) override {
    if (final) heldAtEnd = input.GetSize();
    return final ? finalStatus : 0;
  }
  int32_t finalStatus = 0;
  uint64_t heldAtEnd = 0;
};

TEST(ParserBase, EndOfStreamPassesTheLastCutsFailureAndResets) {
  for (const int32_t finalStatus : {0, -28, -29}) {
    SCOPED_TRACE(finalStatus);
    parsers_test::FakeOwner owner;
    FinalCutParser parser(&owner);
    const uint8_t bytes[5] = {1, 2, 3, 4, 5};
    ASSERT_EQ(parser.PushData(bytes, sizeof bytes, 0, 1, 0), 0);
    parser.finalStatus = finalStatus;
    EXPECT_EQ(parser.EndOfStream(), finalStatus);
    EXPECT_EQ(parser.heldAtEnd, sizeof bytes);
    parser.finalStatus = 0;
    EXPECT_EQ(parser.EndOfStream(), 0);
    EXPECT_EQ(parser.heldAtEnd, 0u) << "the failed end still resets the input";
  }
}

}  // namespace
