// The parser's VOPs against ffprobe's frames of each fixture: picture types in presentation
// order and the frame rate, which the VOP times must follow.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "tests/parsers/mpeg4/test_support.h"

namespace {

using namespace mpeg4test;

struct Expected {
  const char* name;
  uint32_t rateNum, rateDen;  // ffprobe's r_frame_rate
  bool advancedSimple;
  const char* types;  // ffprobe's pict_type of every frame, in presentation order
};

const Expected kFixtures[] = {
    {"mpeg4_320x240.m4v", 25, 1, false, "IPPPPPPPPPPP"},
    {"mpeg4_bframes.m4v", 25, 1, true,
     "IBBPBBPBBPBBIBBPBBPBBPBBIBBPBBPBBPBBIBBPBBPBBPBBIBBPBBPBBPBBIBBPBBPBBPBBIBBPBBPBBPBBIBBPBBPBBPBBIBBP"},
    {"mpeg4_qpel.m4v", 25, 1, true, "IBPBPBPBPBPBIBPBPBPBPBPBI"},
    {"mpeg4_ntsc.m4v", 30000, 1001, false, "IPPPPPPPPPPPIPPPPPPPPPPPIPPPPP"},
    {"mpeg4_1fps.m4v", 1, 1, false, "IPPPP"},
    {"mpeg4_xvid_gmc.m4v", 25, 1, true, "IBBPBBPBBPBBIBBPBBPBBPBI"},
};

TEST(Mpeg4FixtureTest, VopsMatchFfprobesFrames) {
  for (const Expected& e : kFixtures) {
    SCOPED_TRACE(e.name);
    Mpeg4Run run;
    run.PushAll(ReadFixture(e.name));
    ASSERT_EQ(run.status, 0);
    EXPECT_EQ(run.parser->Vol().video_object_layer_width, 320u);
    EXPECT_EQ(run.parser->Vol().video_object_layer_height, 240u);
    EXPECT_EQ(run.parser->Vol().video_object_type_indication == 17, e.advancedSimple);
    std::vector<Sample> samples = run.Samples();
    // Presentation order; a VOP that is not coded repeats the picture before it and shows none.
    std::stable_sort(samples.begin(), samples.end(), [](const Sample& a, const Sample& b) { return a.start < b.start; });
    samples.erase(std::unique(samples.begin(), samples.end(),
                              [](const Sample& a, const Sample& b) { return a.start == b.start; }),
                  samples.end());
    std::string types;
    for (const Sample& s : samples) types += "?IPB"[s.pictureType & 3];
    EXPECT_EQ(types, e.types);
    const double frame = 1e7 * e.rateDen / e.rateNum;
    // Every VOP on the frame grid (an encoder may leave a frame out).
    for (size_t n = 0; n < samples.size(); ++n) {
      const double frames = static_cast<double>(samples[n].start) / frame;
      EXPECT_NEAR(frames, std::round(frames), 1.0 / frame) << n;
      if (n > 0) {
        EXPECT_GT(samples[n].start, samples[n - 1].start);
      }
      EXPECT_EQ(samples[n].sync, samples[n].pictureType == 1 ? 1 : 0) << n;
    }
  }
}

}  // namespace
