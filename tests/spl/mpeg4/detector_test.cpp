/*
 * Runs the MPEG-4 visual stream detector over fixture files and over streams joined from single
 * headers. Both go through DetectCopy, which copies the input to a heap block, runs Detect, checks
 * that GetResult agrees with the return value, and hands back the description and the layer
 * header. The tests then compare the description with the front of the input, since it has to stop
 * where the layer header stops.
 */
#include "spl/mpeg4/stream_descriptor.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "tests/spl/mpeg4/builders.h"

namespace {

using namespace mpeg4test;

Bytes ReadFixture(const std::string& name) {
  std::ifstream in(std::string(MP4MUX_FIXTURES_DIR) + "/" + name, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Exactly-sized heap copy, so that AddressSanitizer sees any read past the end.
bool DetectCopy(const Bytes& data, Bytes* description = nullptr, SPL_MPEG4::MPEG4StreamDescriptor* out = nullptr) {
  // An empty input still gets one byte, so Detect receives a real pointer with a size of 0.
  std::unique_ptr<uint8_t[]> exact(new uint8_t[data.empty() ? 1 : data.size()]);
  if (!data.empty()) std::memcpy(exact.get(), data.data(), data.size());
  SPL_MPEG4::MPEG4StreamDescriptor d;
  const bool found = d.Detect(exact.get(), static_cast<uint32_t>(data.size()));
  EXPECT_EQ(d.GetResult(), found ? 1u : 0u);
  if (description != nullptr) description->assign(d.GetData(), d.GetData() + d.GetDataSize());
  // d ends with this call, so the layer fields have to be copied out for the caller.
  if (out != nullptr) CopyMpeg4VolHeader(out->vol, d.vol);
  return found;
}

TEST(Mpeg4DetectorTest, AcceptsItsFixturesAndRefusesTheOthers) {
  const struct {
    const char* name;
    bool accepted;
  } kFixtures[] = {
      {"mpeg4_320x240.m4v", true},     {"mpeg4_bframes.m4v", true},       {"mpeg4_qpel.m4v", true},
      {"mpeg4_ntsc.m4v", true},        {"mpeg4_1fps.m4v", true},          {"mpeg4_xvid_gmc.m4v", true},
      {"mpeg2_320x240.m2v", false},    {"h264_bframes.264", false},       {"h264_aud_fp.264", false},
      {"aac_lc.adts", false},          {"aac_lc.latm", false},            {"mp3_44100_cbr.mp3", false},
      {"ac3_48000_5_1.ac3", false},      {"h263_qcif.h263", false},         {"h263p_320x240.h263", false},
      {"entries_pcm_48k_s16.wav", false},
  };
  for (const auto& f : kFixtures) {
    SCOPED_TRACE(f.name);
    const Bytes stream = ReadFixture(f.name);
    // A fixture that cannot be opened reads as empty and stops the test here, so a refusal below
    // cannot come from a missing file.
    ASSERT_FALSE(stream.empty());
    Bytes description;
    SPL_MPEG4::MPEG4StreamDescriptor d;
    EXPECT_EQ(DetectCopy(stream, &description, &d), f.accepted);
    if (!f.accepted) continue;
    EXPECT_EQ(d.vol.video_object_layer_width, 320u);
    EXPECT_EQ(d.vol.video_object_layer_height, 240u);
    // The description is the stream's front up to the header after the layer.
    ASSERT_GT(description.size(), 4u);
    EXPECT_EQ(0, std::memcmp(description.data(), stream.data(), description.size()));
    const size_t end = description.size();
    // Guards the four reads from end to end + 3 below.
    ASSERT_LT(end + 4, stream.size());
    EXPECT_TRUE(stream[end] == 0 && stream[end + 1] == 0 && stream[end + 2] == 1);
    EXPECT_FALSE(stream[end + 3] >= 0x20 && stream[end + 3] <= 0x2F);
  }
}

TEST(Mpeg4DetectorTest, NeedsALayerAndAnIntraVop) {
  const VolSpec spec;
  // Type 0 makes an I-VOP and 1 a P-VOP. The GOV header between layer and VOP has to stay out of
  // the description.
  const Bytes full = Join({SequenceStart(0xF5), VisualObject(), VideoObject(), Vol(spec), Gov(0, 0, 0), Vop(spec, 0, 0)});
  Bytes description;
  ASSERT_TRUE(DetectCopy(full, &description));
  EXPECT_EQ(description, Join({SequenceStart(0xF5), VisualObject(), VideoObject(), Vol(spec)}));
  // Without the sequence start the description begins at the layer.
  ASSERT_TRUE(DetectCopy(Join({Vol(spec), UserData(), Vop(spec, 0, 0)}), &description));
  EXPECT_EQ(description, Vol(spec));
  // Four refusals: P-VOPs without an I-VOP, VOPs without a layer, a layer without a VOP, and no
  // data.
  EXPECT_FALSE(DetectCopy(Join({Vol(spec), Vop(spec, 1, 0), Vop(spec, 1, 1)})));
  EXPECT_FALSE(DetectCopy(Join({Vop(spec, 0, 0), Vop(spec, 1, 1)})));
  EXPECT_FALSE(DetectCopy(Join({SequenceStart(1), Vol(spec)})));
  EXPECT_FALSE(DetectCopy({}));
}

}  // namespace
