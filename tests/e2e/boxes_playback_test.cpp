// A movie built through the box model alone ('sowt' audio and 'raw ' video, interleaved in
// chunks) must play in ffmpeg: ffprobe reports nothing, and the decoded audio and every decoded
// frame equal the bytes that went in.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "boxes/movie/file_type_atom.h"
#include "boxes/movie/media_data_atom.h"
#include "boxes/movie/movie_atom.h"
#include "boxes/sample_tables/sample_table_atom.h"
#include "e2e/oracle.h"

using namespace mp4box;

namespace {

// BuildFile assembles one movie in memory for each layout, and the test compares what ffmpeg
// decodes from it with MD5 sums of the generated Media. Samples first get offsets counted from the
// start of the 'mdat' payload, which are shifted to file positions once the sizes of the boxes
// ahead are known. The layout decides whether the movie box is one of those boxes, and whether the
// large forms are requested.
enum class Layout { kMovieLast, kMovieFirst, kLargeSizes };

// Adds the caller's record as the sample entry. The cast is unchecked, so streamRecord must point
// to a SampleEntryRecord, as both of BuildFile's setups do.
class StandInBuilder : public IMP4SampleEntryBuilder {
 public:
  int32_t BuildSampleEntry(CMP4SampleDescriptionAtom& description, const MP4TrackSetup& setup) override {
    description.SetMediaKind(setup.handlerType);
    return description.AddEntry(*static_cast<const SampleEntryRecord*>(setup.streamRecord));
  }
};

// The temporary ofstream is destroyed at the end of its statement, so the bytes are flushed and
// the file closed before md5sum opens it. The first 32 characters of the output are the hex
// digest; the file name follows them.
std::string Md5(const std::vector<uint8_t>& bytes, const std::string& path) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  std::string out, err;
  oracle::RunCommand("md5sum " + path, &out, &err);
  std::remove(path.c_str());
  return out.substr(0, 32);
}

std::vector<uint8_t> Pattern(size_t size, uint32_t seed) {
  std::vector<uint8_t> bytes(size);
  for (size_t i = 0; i < size; ++i) {
    // Unsigned arithmetic wraps modulo 2^32, so a seed gives the same bytes on every run. Seed 1
    // becomes 1103527590, whose bits 16 to 23 give 0xC6 as the first byte.
    seed = seed * 1103515245u + 12345u;
    bytes[i] = static_cast<uint8_t>(seed >> 16);
  }
  return bytes;
}

// Appends a box, serialised, to `file`.
void Append(CMP4BaseAtom& box, std::vector<uint8_t>& file) {
  // The size must be calculated first, because the write buffer is allocated from GetSize().
  ASSERT_EQ(box.CalculateSize(), 0);
  CMP4BaseStream stream;
  ASSERT_EQ(stream.CreateWriteBuffer(box.GetSize()), 0);
  ASSERT_EQ(box.Write(stream), 0);
  file.insert(file.end(), stream.GetBuffer(), stream.GetBuffer() + stream.GetWrittenLength());
}

// Each audio block holds 1024 frames of 16-bit stereo, and each picture is 16 x 16 x 3 = 768
// bytes. Every block has its own seed, so a swapped or repeated sample changes the hashes.
struct Media {
  std::vector<std::vector<uint8_t>> audio, video;
  std::vector<uint8_t> pcm;
  Media() {
    for (uint32_t i = 0; i < 4; ++i) {
      audio.push_back(Pattern(4096, i + 1));
      pcm.insert(pcm.end(), audio.back().begin(), audio.back().end());
    }
    for (uint32_t i = 0; i < 6; ++i) video.push_back(Pattern(768, 100 + i));
  }
};

// Checks use EXPECT because gtest's ASSERT macros return without a value, which a function
// returning a vector cannot do.
std::vector<uint8_t> BuildFile(const Media& media, Layout layout) {
  mp4_box_settings settings{};
  settings.valid = 1;
  settings.bIsGenericMP4 = 1;
  settings.creationTime = 1700000000;
  StandInBuilder builder;
  MP4TreeContext context;
  context.settings = &settings;
  context.sampleEntryBuilder = &builder;

  CMP4FileTypeAtom ftyp(&context);
  ftyp.SetMajorBrand(FourCC("mp42"));
  ftyp.AddCompatibleBrand(FourCC("mp42"));
  ftyp.AddCompatibleBrand(FourCC("isom"));
  CMP4MovieAtom movie(&context);
  EXPECT_EQ(movie.Init(), 0);
  movie.GetMovieHeader()->SetTimescale(1000);

  SampleEntryRecord sound{};
  sound.type = FourCC("sowt");
  sound.dataReferenceIndex = 1;
  sound.channelCount = 2;
  sound.sampleSize = 16;
  sound.rate = 48000.0f;
  sound.timescale = 48000;
  SampleEntryRecord picture{};
  picture.type = FourCC("raw ");
  picture.dataReferenceIndex = 1;
  picture.width = 16;
  picture.height = 16;
  picture.horizResolution = picture.vertResolution = 72.0f;
  picture.frameCount = 1;
  picture.depth = 24;
  picture.colorTableId = -1;
  picture.timescale = 25;
  MP4TrackSetup setup;
  setup.trackId = 1;
  setup.handlerType = FourCC("soun");
  setup.codec = FourCC("sowt");
  setup.streamRecord = &sound;
  EXPECT_EQ(movie.SetupTrack(setup), 0);
  setup.trackId = 2;
  setup.handlerType = FourCC("vide");
  setup.codec = FourCC("raw ");
  setup.rate = 25.0;
  setup.streamRecord = &picture;
  EXPECT_EQ(movie.SetupTrack(setup), 0);

  // Chunks a0 a1 | v0 v1 v2 | a2 a3 | v3 v4 v5, offsets relative to the payload start.
  CMP4MediaDataAtom mdat(&context);
  // Both lambdas share this counter. It matches the bytes handed to mdat only while each AddSample
  // is paired with an AddData of the same length.
  uint64_t offset = 0;
  uint32_t audioNumber = 1, videoNumber = 1;
  auto addAudio = [&](size_t i) {
    // The final 4 is one stereo frame of two 16-bit samples; video passes kNotPcm there.
    EXPECT_EQ(movie.AddSample(1, audioNumber++, offset, 0, 4096, 0, false, 0, 4), 0);
    std::unique_ptr<uint8_t[]> copy(new uint8_t[4096]);
    std::copy(media.audio[i].begin(), media.audio[i].end(), copy.get());
    EXPECT_EQ(mdat.AddData(std::move(copy), 4096), 0);
    offset += 4096;
  };
  auto addVideo = [&](size_t i) {
    const bool sync = i == 0 || i == 3;
    // Frames 0 and 3 open the two video chunks and pass their own offsets, 8192 and 18688, as the
    // fourth argument too; the others pass 1. One frame at 25 fps lasts 0.04 s.
    EXPECT_EQ(movie.AddSample(2, videoNumber++, offset, sync ? offset : 1, 768, 0.04, false, 0, kNotPcm), 0);
    std::unique_ptr<uint8_t[]> copy(new uint8_t[768]);
    std::copy(media.video[i].begin(), media.video[i].end(), copy.get());
    EXPECT_EQ(mdat.AddData(std::move(copy), 768), 0);
    offset += 768;
  };
  addAudio(0), addAudio(1), addVideo(0), addVideo(1), addVideo(2);
  addAudio(2), addAudio(3), addVideo(3), addVideo(4), addVideo(5);
  EXPECT_EQ(movie.SetTrackSampleFlags(1, true, true), 0);
  EXPECT_EQ(movie.SetTrackSampleFlags(2, true, true), 0);
  EXPECT_EQ(movie.FinishTracks(), 0);

  // This has to come before the sizes are taken, since payloadStart includes the 'mdat' header.
  if (layout == Layout::kLargeSizes) {
    mdat.SetLargeSize();
    EXPECT_EQ(movie.CheckLargeOffsets(0xFFFFFFFFu), 0);
  }
  EXPECT_EQ(ftyp.CalculateSize(), 0);
  EXPECT_EQ(mdat.CalculateSize(), 0);
  uint64_t payloadStart = ftyp.GetSize() + mdat.GetHeaderSize();
  // With the movie in front, its own size is part of the shift, so it is calculated before the
  // offsets are final. That holds only while shifting leaves the movie's size unchanged.
  if (layout == Layout::kMovieFirst) {
    EXPECT_EQ(movie.CalculateSize(), 0);
    payloadStart += movie.GetSize();
  }
  // The first audio sample moves from 0 to payloadStart. The movie must not be serialised before
  // this.
  EXPECT_EQ(movie.ShiftChunkOffsets(payloadStart), 0);

  std::vector<uint8_t> file;
  Append(ftyp, file);
  if (layout == Layout::kMovieFirst) Append(movie, file);
  Append(mdat, file);
  if (layout != Layout::kMovieFirst) Append(movie, file);
  return file;
}

}  // namespace

TEST(BoxesPlayback, InterleavedPcmAndRawVideoPlay) {
  REQUIRE_ORACLE();
  const Media media;
  const std::string dir = ::testing::TempDir();
  std::vector<std::string> frameMd5;
  // Md5 removes its file, so one scratch name serves all six frames.
  for (size_t i = 0; i < media.video.size(); ++i) frameMd5.push_back(Md5(media.video[i], dir + "boxes_frame.raw"));
  const std::string pcmMd5 = Md5(media.pcm, dir + "boxes_pcm.raw");

  for (Layout layout : {Layout::kMovieLast, Layout::kMovieFirst, Layout::kLargeSizes}) {
    const std::vector<uint8_t> bytes = BuildFile(media, layout);
    const std::string path = dir + "boxes_playback_" + std::to_string(int(layout)) + "_" +
                             std::to_string(getpid()) + ".mp4";
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    std::string out, err;
    EXPECT_EQ(oracle::RunCommand("ffprobe -v warning " + path, &out, &err), 0);
    // At warning level ffprobe prints nothing for a file it accepts, so any text at all fails the
    // layout.
    EXPECT_EQ(out + err, "") << "layout " << int(layout);
    EXPECT_EQ(oracle::AudioMd5(path), pcmMd5) << "layout " << int(layout);
    EXPECT_EQ(oracle::VideoHashes(path), frameMd5) << "layout " << int(layout);
    std::remove(path.c_str());
  }
}
