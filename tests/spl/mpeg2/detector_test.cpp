// The MPEG-1/2 video stream detector: which streams it accepts, the description it keeps,
// and the other formats' fixtures it refuses (as the H.264 detector refuses these).
#include "spl/mpeg2/stream_detector.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "builders.h"
#include "spl/h264/stream_descriptor.h"

namespace {

using namespace mpeg2test;

// A file that cannot be opened gives an empty vector, not an error, so callers have to notice that
// themselves.
Bytes ReadFixture(const std::string& name) {
  std::ifstream in(std::string(MP4MUX_FIXTURES_DIR) + "/" + name, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Detects on an exactly sized heap copy, so that AddressSanitizer sees any read past the end.
bool DetectCopy(const Bytes& data, size_t size, bool strict, SPL_VES::VESStreamDetector* d) {
  // Size 0 still allocates one byte, so Detect gets a pointer to real storage.
  std::unique_ptr<uint8_t[]> exact(new uint8_t[size == 0 ? 1 : size]);
  if (size > 0) std::memcpy(exact.get(), data.data(), size);
  const bool found = d->Detect(exact.get(), static_cast<uint32_t>(size), strict);
  // Detect's return value and GetResult must agree on each call made through this helper,
  // including those whose caller ignores the result.
  EXPECT_EQ(d->GetResult(), found ? 1u : 0u);
  return found;
}

TEST(Mpeg2Detector, AcceptsAnIOrPPictureAfterItsSequenceHeader) {
  SequenceFields second;
  second.width = 352;
  struct Case {
    const char* name;
    Bytes stream;
    bool found;
    uint32_t width;
  };
  // The third row has a B picture after a 320-wide sequence header and then a complete 352-wide
  // sequence. Its expected width of 352 shows that the later header replaces the one seen first.
  // In the fourth row a second sequence start does not help, as again only B pictures follow it.
  const Case cases[] = {
      {"seq, GOP, I", Concat({SequenceStart(), Gop(), Picture(1, 0), Picture(2, 1)}), true, 320},
      {"seq, user data, GOP, P", Concat({SequenceStart(), UserData(), Gop(), Picture(2, 0), Picture(2, 1)}), true, 320},
      {"first picture B searches on",
       Concat({SequenceStart(), Gop(), Picture(3, 0), SequenceHeader(second), SequenceExtension(), Gop(), Picture(1, 0),
               Picture(2, 1)}),
       true, 352},
      {"B and D pictures only",
       Concat({SequenceStart(), Gop(), Picture(3, 0), Picture(4, 1), SequenceStart(), Picture(3, 2), Picture(3, 3)}),
       false, 0},
      {"no sequence header", Concat({Gop(), Picture(1, 0), Picture(2, 1)}), false, 0},
      {"the data ends before the picture", Concat({SequenceStart(), Gop(), UserData()}), false, 0},
  };
  for (const Case& c : cases) {
    SPL_VES::VESStreamDetector d;
    EXPECT_EQ(DetectCopy(c.stream, c.stream.size(), true, &d), c.found) << c.name;
    // The width of 0 in the refused rows is a filler and is not compared.
    if (!c.found) continue;
    EXPECT_EQ(d.sequenceHeader.width, c.width) << c.name;
    EXPECT_TRUE(d.IsMpeg2()) << c.name;
    // The description is the sequence header and its extension.
    SequenceFields fields;
    // The expected bytes are rebuilt from the width alone. User data and a GOP header that follow
    // the extension, as in the second row, must not end up in the description.
    fields.width = c.width;
    EXPECT_EQ(Bytes(d.GetData(), d.GetData() + d.GetDataSize()), Concat({SequenceHeader(fields), SequenceExtension()}))
        << c.name;
    EXPECT_TRUE(d.pictureCodingExtension.IsValid()) << c.name;
  }
}

TEST(Mpeg2Detector, MpegVideoFixturesAndEveryPrefixOfOne) {
  for (const char* name : {"mpeg2_bframes.m2v", "mpeg2_closed_gop.m2v", "mpeg2_intra.m2v", "mpeg2_interlaced.m2v",
                           "mpeg2_aspect_221.m2v", "mpeg2_422.m2v", "mpeg2_320x240.m2v", "mpeg1_bframes.m1v"}) {
    const Bytes stream = ReadFixture(name);
    SPL_VES::VESStreamDetector d;
    ASSERT_TRUE(DetectCopy(stream, stream.size(), true, &d)) << name;
    // The fixture's name carries the expectation: one that starts with "mpeg2" must be reported as
    // MPEG-2, and the .m1v file must not.
    EXPECT_EQ(d.IsMpeg2(), std::string(name).rfind("mpeg2", 0) == 0) << name;
    SPL_H264::H264StreamDescriptor h264;
    EXPECT_FALSE(h264.Detect(stream.data(), static_cast<uint32_t>(stream.size()), true)) << name;
  }
  const Bytes stream = ReadFixture("mpeg2_320x240.m2v");
  // Whether a prefix is accepted is left open; the loop is there for reads past the end and for
  // the GetResult check in DetectCopy. That helper copies `size` bytes out of `stream`, so the
  // fixture must hold at least 199 bytes.
  for (size_t size = 0; size < 200; ++size) {
    SPL_VES::VESStreamDetector d;
    DetectCopy(stream, size, true, &d);
  }
}

TEST(Mpeg2Detector, RefusesTheOtherFormats) {
  for (const char* name : {"h264_bframes.264", "h264_nobframes.264", "h264_aud_fp.264", "mpeg4_320x240.m4v",
                           "aac_lc.adts", "aac_lc.latm", "mp3_44100_cbr.mp3", "ac3_48000_5_1.ac3", "refused_random.bin"}) {
    const Bytes stream = ReadFixture(name);
    // An unreadable fixture comes back empty, and refusing it would prove nothing about the
    // format.
    ASSERT_FALSE(stream.empty()) << name;
    SPL_VES::VESStreamDetector d;
    EXPECT_FALSE(DetectCopy(stream, stream.size(), true, &d)) << name;
    // The same detector runs again in the lenient mode, so a second Detect on a used object must
    // refuse as well.
    EXPECT_FALSE(DetectCopy(stream, stream.size(), false, &d)) << name;
  }
}

}  // namespace
