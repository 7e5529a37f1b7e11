/*
 * Tests the readers of the MPEG-4 visual headers and the two helpers that turn coded times into a
 * running time. Most headers are built from a VolSpec or a few arguments, parsed back through
 * ParseCopy and compared field by field. Since the fields are packed bit by bit, a check on a late
 * field also proves that the variable-length parts before it were read at the right length.
 * Failures come in two kinds that the tests keep apart: data that is invalid, and data that is cut
 * short, for which NeedsMoreData is true.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "spl/mpeg4/object_headers.h"
#include "spl/mpeg4/time_state.h"
#include "spl/mpeg4/vol.h"
#include "spl/mpeg4/vop.h"
#include "tests/spl/mpeg4/builders.h"

namespace {

using namespace mpeg4test;
using SPL_MPEG4::MPEG4HdrVidObjLayer;
using SPL_MPEG4::MPEG4HdrVidObjPlane;

// Parses from an exactly-sized heap copy, so that AddressSanitizer sees reads past the end.
template <typename Header, typename... Args>
bool ParseCopy(Header& header, const Bytes& bytes, size_t size, const Args&... args) {
  std::unique_ptr<uint8_t[]> exact(new uint8_t[size == 0 ? 1 : size]);
  // size may be smaller than bytes.size(), which is how the tests cut a header short, but must not
  // be larger.
  if (size > 0) std::memcpy(exact.get(), bytes.data(), size);
  return header.Parse(exact.get(), static_cast<uint32_t>(size), args...);
}

MPEG4HdrVidObjLayer ParsedVol(const VolSpec& spec) {
  MPEG4HdrVidObjLayer vol;
  const Bytes bytes = Vol(spec);
  EXPECT_TRUE(ParseCopy(vol, bytes, bytes.size(), nullptr));
  return vol;
}

// The width is that of resolution - 1, and at least 1 bit: 29999 needs 15 bits, 24 needs 5, and
// resolution 2 gets 1 bit just as resolution 1 does.
TEST(Mpeg4HeadersTest, TimeIncrementWidthFollowsTheResolution) {
  const struct {
    uint32_t resolution, bits;
  } kCases[] = {{30000, 15}, {25, 5}, {1, 1}, {2, 1}, {65535, 16}};
  for (const auto& c : kCases) {
    VolSpec spec;
    spec.resolution = c.resolution;
    EXPECT_EQ(ParsedVol(spec).time_increment_bits, c.bits) << c.resolution;
  }
}

TEST(Mpeg4HeadersTest, LayerFieldsAndRates) {
  VolSpec spec;
  spec.width = 352;
  spec.height = 288;
  spec.resolution = 30000;
  spec.fixedRate = true;
  spec.fixedIncrement = 1001;
  // Code 15 is the extended aspect ratio, for which the layer carries its own width and height
  // pair.
  spec.aspect = 15;
  spec.parWidth = 4;
  spec.parHeight = 3;
  MPEG4HdrVidObjLayer vol = ParsedVol(spec);
  EXPECT_EQ(vol.video_object_layer_width, 352u);
  EXPECT_EQ(vol.video_object_layer_height, 288u);
  EXPECT_EQ(vol.fixed_vop_time_increment, 1001u);
  // 30000 * 1000 / 1001 is 29970.03, cut to 29970.
  EXPECT_EQ(vol.RateTimesThousand(), 29970u);
  uint16_t h = 0, v = 0;
  vol.PixelSpacing(&h, &v);
  EXPECT_EQ(h, 4);
  EXPECT_EQ(v, 3);
  // Without a fixed rate the resolution is read as the usual rates; a fixed increment of 0 is
  // no fixed rate.
  const struct {
    uint32_t resolution;
    bool fixed;
    uint32_t rate;
  } kRates[] = {{25, false, 25000}, {2997, false, 29970}, {30000, false, 30000}, {7, false, 7}, {25, true, 25000}};
  // 2997 is taken as hundredths of a frame per second and gives 29970, while 7 matches no usual
  // rate and comes back unscaled.
  for (const auto& c : kRates) {
    VolSpec s;
    s.resolution = c.resolution;
    s.fixedRate = c.fixed;
    EXPECT_EQ(ParsedVol(s).RateTimesThousand(), c.rate) << c.resolution;
  }
}

TEST(Mpeg4HeadersTest, ResolutionZeroIsInvalid) {
  VolSpec spec;
  spec.resolution = 0;
  const Bytes bytes = Vol(spec);
  MPEG4HdrVidObjLayer vol;
  EXPECT_FALSE(ParseCopy(vol, bytes, bytes.size(), nullptr));
  // More bytes could not mend a zero resolution, so the reader must not ask for them.
  EXPECT_FALSE(vol.NeedsMoreData());
}

TEST(Mpeg4HeadersTest, QuantMatrixEndsAtItsZero) {
  VolSpec spec;
  spec.quantType = true;
  // The reader has to stop right after the 0. If it went on to 64 values, data_partitioned and
  // reversible_vlc below would come from the wrong bits.
  spec.intraMatrix = {8, 16, 0};
  spec.dataPartitioned = true;
  const MPEG4HdrVidObjLayer vol = ParsedVol(spec);
  EXPECT_EQ(vol.load_intra_quant_mat, 1);
  EXPECT_EQ(vol.load_nonintra_quant_mat, 0);
  EXPECT_EQ(vol.data_partitioned, 1);
  EXPECT_EQ(vol.reversible_vlc, 1);
}

TEST(Mpeg4HeadersTest, ComplexityEstimationWithEveryGroupDisabled) {
  VolSpec spec;
  spec.complexityEstimation = true;
  spec.dataPartitioned = true;
  const MPEG4HdrVidObjLayer vol = ParsedVol(spec);
  // The flag is inverted: 0 means that the estimation header is present. Its groups are switched
  // off by flags of their own, and data_partitioned shows that the reader came out at the right
  // bit.
  EXPECT_EQ(vol.complexity_estimation_disable, 0);
  EXPECT_EQ(vol.shape_complexity_estimation_disable, 1);
  EXPECT_EQ(vol.motion_compensation_complexity_disable, 1);
  EXPECT_EQ(vol.data_partitioned, 1);
}

// Every later field of a grayscale layer depends on the auxiliary component count.
TEST(Mpeg4HeadersTest, GrayscaleLayerPerShapeExtension) {
  // Indexed by the shape extension: 4 gives 3 auxiliary components, 13 to 15 give none.
  static constexpr uint32_t kCounts[16] = {1, 1, 2, 2, 3, 1, 2, 1, 1, 2, 3, 2, 3, 0, 0, 0};
  for (uint32_t extension = 0; extension < 16; ++extension) {
    SCOPED_TRACE(extension);
    VolSpec spec;
    // With verid 1 the layer would have no shape extension, quarter_sample or
    // reduced_resolution_vop_enable field to read.
    spec.verid = 2;
    spec.shape = 3;
    spec.shapeExtension = extension;
    spec.quantType = true;
    spec.auxiliaryComponents = kCounts[extension];
    spec.quarterSample = true;
    spec.dataPartitioned = true;
    spec.reducedResolution = true;
    const MPEG4HdrVidObjLayer vol = ParsedVol(spec);
    EXPECT_EQ(MPEG4HdrVidObjLayer::AuxiliaryComponentCount(static_cast<uint8_t>(extension)), kCounts[extension]);
    EXPECT_EQ(vol.video_object_layer_shape_extension, extension);
    EXPECT_EQ(vol.quarter_sample, 1);
    EXPECT_EQ(vol.complexity_estimation_disable, 1);
    EXPECT_EQ(vol.data_partitioned, 1);
    EXPECT_EQ(vol.reversible_vlc, 1);
    EXPECT_EQ(vol.reduced_resolution_vop_enable, 1);
    EXPECT_EQ(vol.scalability, 0);
  }
}

// Object type 18 selects the fine granularity syntax. The fixed increment takes 15 bits, the width
// that belongs to a resolution of 30000.
Bytes FineGranularityVol(bool fixedRate) {
  RbspWriter w = StartCode(0x20);
  w.Bit(0).U(8, 18).U(2, 0).U(3, 0).U(4, 1).Bit(0);  // layer type 0, square pixels
  w.Bit(1).U(16, 30000).Bit(1).Bit(fixedRate);
  if (fixedRate) w.U(15, 1001);
  w.Bit(1).U(13, 640).Bit(1).U(13, 480).Bit(1).Bit(0).Bit(1).Bit(1);  // interlaced, quarter, last
  return w.Trailing().Data();
}

TEST(Mpeg4HeadersTest, FineGranularityLayerReadsItsFixedIncrement) {
  for (bool fixedRate : {false, true}) {
    const Bytes bytes = FineGranularityVol(fixedRate);
    MPEG4HdrVidObjLayer vol;
    ASSERT_TRUE(ParseCopy(vol, bytes, bytes.size(), nullptr)) << fixedRate;
    // The 15 extra bits push the size fields back, so the width and height below are right in both
    // rounds only if the increment is consumed exactly when present.
    EXPECT_EQ(vol.fixed_vop_time_increment, fixedRate ? 1001u : 0u);
    EXPECT_EQ(vol.video_object_layer_width, 640u);
    EXPECT_EQ(vol.video_object_layer_height, 480u);
    EXPECT_EQ(vol.quarter_sample, 1);
    EXPECT_EQ(vol.fgs[7], 1);
  }
}

// Sizes run from 0 to bytes.size() - 2, so the cuts fall in the start code, the plain fields and
// the matrix. A cut reported as invalid would make a caller give up where it should wait for
// input.
TEST(Mpeg4HeadersTest, EveryCutOfALayerNeedsMoreData) {
  VolSpec spec;
  spec.quantType = true;
  spec.intraMatrix = {8, 16, 0};
  const Bytes bytes = Vol(spec);
  // The last byte holds only stuffing and the final flag.
  for (size_t size = 0; size + 1 < bytes.size(); ++size) {
    MPEG4HdrVidObjLayer vol;
    EXPECT_FALSE(ParseCopy(vol, bytes, size, nullptr)) << size;
    EXPECT_TRUE(vol.NeedsMoreData()) << size;
  }
  MPEG4HdrVidObjLayer reset;
  reset.Reset();
  EXPECT_EQ(reset.video_object_layer_width, 320u);
  EXPECT_EQ(reset.video_object_layer_height, 240u);
}

TEST(Mpeg4HeadersTest, VopTypeTimeAndState) {
  VolSpec spec;
  spec.resolution = 30000;
  const MPEG4HdrVidObjLayer vol = ParsedVol(spec);
  const Bytes p = Vop(spec, 1, 1001, 2);
  MPEG4HdrVidObjPlane vop;
  ASSERT_TRUE(ParseCopy(vop, p, p.size(), vol));
  EXPECT_EQ(vop.vop_coding_type, 1u);
  EXPECT_EQ(vop.modulo_time_base, 2u);
  EXPECT_EQ(vop.vop_time_increment, 1001u);
  EXPECT_EQ(vop.vop_rounding_type, 0);
  // QuickParse is given no layer, so it has no width for the time increment; the coding type can
  // be read without one.
  EXPECT_TRUE(vop.QuickParse(p.data(), static_cast<uint32_t>(p.size())));
  EXPECT_EQ(vop.vop_coding_type, 1u);
  // modulo_time_base ones up to the end of the data need more of it.
  const Bytes ones = {0, 0, 1, 0xB6, 0x7F, 0xFF};
  // 0x7F is 01 and six ones: type P, then with 0xFF a run of 14 ones and no closing 0.
  EXPECT_FALSE(ParseCopy(vop, ones, ones.size(), vol));
  EXPECT_TRUE(vop.NeedsMoreData());
  // Without a valid layer an I-VOP is invalid.
  const Bytes i = Vop(spec, 0, 0);
  EXPECT_FALSE(ParseCopy(vop, i, i.size(), MPEG4HdrVidObjLayer()));
  EXPECT_FALSE(vop.NeedsMoreData());
}

TEST(Mpeg4HeadersTest, SmallHeaders) {
  SPL_MPEG4::MPEG4HdrVisObjSeqStart sequence;
  const Bytes s = SequenceStart(0xF5);
  EXPECT_TRUE(ParseCopy(sequence, s, s.size()));
  EXPECT_EQ(sequence.profile_and_level_indication, 0xF5);
  EXPECT_FALSE(ParseCopy(sequence, s, 4));
  EXPECT_TRUE(sequence.NeedsMoreData());
  SPL_MPEG4::MPEG4HdrVisObjStart object;
  const Bytes o = VisualObject(2);
  EXPECT_TRUE(ParseCopy(object, o, o.size()));
  EXPECT_EQ(object.visual_object_verid, 2);
  SPL_MPEG4::MPEG4HdrGOV gov;
  const Bytes g = Gov(1, 2, 3);
  EXPECT_TRUE(ParseCopy(gov, g, g.size()));
  EXPECT_EQ(gov.Seconds(), 3723u);
  // 6 bytes leave 16 bits after the start code, and the time code takes 18.
  EXPECT_FALSE(ParseCopy(gov, g, 6));
  EXPECT_TRUE(gov.NeedsMoreData());
  SPL_MPEG4::MPEG4HdrVidObj videoObject;
  EXPECT_TRUE(ParseCopy(videoObject, VideoObject(), 4));
  // A different start code is an error, not a lack of data.
  EXPECT_FALSE(ParseCopy(videoObject, s, s.size()));
  EXPECT_FALSE(videoObject.NeedsMoreData());
  SPL_MPEG4::MPEG4HdrUD userData;
  EXPECT_TRUE(ParseCopy(userData, UserData(), 4));
  // The object's verid passes to a layer without its own identifier.
  VolSpec spec;
  spec.verid = 2;
  spec.identifier = false;
  spec.quarterSample = true;
  const Bytes layer = Vol(spec);
  MPEG4HdrVidObjLayer vol;
  // object still holds verid 2 from above. If it did not reach the layer, quarter_sample would not
  // be read, as verid 1 has no such bit.
  EXPECT_TRUE(ParseCopy(vol, layer, layer.size(), &object));
  EXPECT_EQ(vol.video_object_layer_verid, 2);
  EXPECT_EQ(vol.quarter_sample, 1);
}

// The second value is moved by one period when it lies more than half a period from the first:
// 65000 to 100 is a step of -64900, so 100 becomes 65636. A step of exactly half, 32768 either
// way, is kept as it is, and one more tips it over.
TEST(Mpeg4TimeStateTest, Unwrap) {
  const struct {
    int32_t first, second, period;
    int64_t unwrapped;
  } kCases[] = {
      {65000, 100, 65536, 65636},    {100, 65000, 65536, -536}, {0, 32768, 65536, 32768},
      {0, 32769, 65536, -32767},     {32769, 0, 65536, 65536},  {32768, 0, 65536, 0},
  };
  for (const auto& c : kCases) {
    SPL_MPEG4::MPEG4TimeState state;
    EXPECT_EQ(state.Unwrap(c.first, c.period), c.first);
    EXPECT_EQ(state.Unwrap(c.second, c.period), c.unwrapped) << c.first << " " << c.second;
    state.Reset();
    EXPECT_EQ(state.Current(), SPL_MPEG4::MPEG4TimeState::kNone);
  }
}

// Seconds of I/P-VOPs count from the previous reference, those of B-VOPs from the one before.
TEST(Mpeg4TimeStateTest, ModuloTimeBase) {
  VolSpec spec;
  spec.resolution = 25;
  const MPEG4HdrVidObjLayer vol = ParsedVol(spec);
  // One clock serves all four VOPs, so their order matters. Times are in 100 ns units: increment
  // 24 of 25 is 0.96 s, or 9600000. The P-VOP moves the base from 10 to 11; a B-VOP counted from
  // that new base would land at 12.00 instead of 11.00.
  SPL_MPEG4::MPEG4VopClock clock;
  clock.SetTimeCode(10);
  const struct {
    uint32_t type, seconds, increment;
    int64_t time;
  } kVops[] = {
      {0, 0, 24, 10 * 10000000LL + 9600000},  // I at 10.96
      {1, 1, 2, 11 * 10000000LL + 800000},    // P at 11.08
      {2, 1, 0, 11 * 10000000LL},             // B at 11.00, from the I's base 10
      {2, 1, 1, 11 * 10000000LL + 400000},
  };
  for (const auto& v : kVops) {
    MPEG4HdrVidObjPlane vop;
    const Bytes bytes = Vop(spec, v.type, v.increment, v.seconds);
    ASSERT_TRUE(ParseCopy(vop, bytes, bytes.size(), vol));
    EXPECT_EQ(clock.Time(vop, 25), v.time);
  }
}

}  // namespace
