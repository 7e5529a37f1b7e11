// One-track files written over the box model with the sample entry builder must play in
// ffmpeg like their sources: H.264 ('avc1' + 'avcC'), AAC ('mp4a' + 'esds', frames without
// ADTS headers) and PCM ('sowt'). Access units are cut by a small Annex B splitter here.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "boxes/movie/file_type_atom.h"
#include "boxes/movie/media_data_atom.h"
#include "boxes/movie/movie_atom.h"
#include "boxes/movie/track_setup.h"
#include "boxes/sample_entries/sample_entry_builder.h"
#include "boxes/sample_tables/sample_table_atom.h"
#include "e2e/oracle.h"

using namespace mp4box;

namespace {

using Bytes = std::vector<uint8_t>;

// One entry for the movie's sample tables. The sync default suits AAC frames and PCM blocks, which
// leave it alone; AccessUnits has to clear it for every picture that holds no IDR slice.
struct Sample {
  Bytes data;
  bool sync = true;
  double duration = 0;  // seconds; 0 for PCM blocks
};

Bytes ReadAll(const std::string& path) {
  const std::string text = oracle::ReadFile(path);
  return Bytes(text.begin(), text.end());
}

// NAL units of an Annex B stream (start codes and trailing zeros dropped).
std::vector<Bytes> NalUnits(const Bytes& stream) {
  // Each entry is the offset just past a 00 00 01 start code, so a NAL unit runs from one entry to
  // three bytes before the next, or to the end of the stream.
  std::vector<size_t> starts;
  for (size_t i = 0; i + 3 <= stream.size(); ++i) {
    if (stream[i] == 0 && stream[i + 1] == 0 && stream[i + 2] == 1) starts.push_back(i + 3);
  }
  std::vector<Bytes> nals;
  for (size_t k = 0; k < starts.size(); ++k) {
    // The extra zero of a four-byte start code first counts as the end of the previous NAL unit,
    // and the loop below trims it. For 00 00 00 01 67 AA 00 00 00 01 68 the starts are 4 and 10;
    // the first end is 7, then 6, which leaves 67 AA.
    size_t end = k + 1 < starts.size() ? starts[k + 1] - 3 : stream.size();
    while (end > starts[k] && stream[end - 1] == 0) --end;
    nals.emplace_back(stream.begin() + starts[k], stream.begin() + end);
  }
  return nals;
}

// Access units of a stream with one slice per picture, as 4-byte length-prefixed samples
// without parameter sets and delimiters.
std::vector<Sample> AccessUnits(const Bytes& stream, double frameDuration) {
  std::vector<Sample> units;
  // Collects NAL units until a slice closes the sample, so an SEI message is stored in front of
  // the slice that follows it.
  Sample pending;
  pending.sync = false;
  for (const Bytes& nal : NalUnits(stream)) {
    const uint8_t type = nal[0] & 0x1F;
    // Sequence and picture parameter sets (7, 8) reach the decoder through the sample entry, which
    // is built from the record's configuration; access unit delimiters (9) are dropped.
    if (type == 7 || type == 8 || type == 9) continue;
    const uint32_t n = static_cast<uint32_t>(nal.size());
    // The length is big-endian and leaves out its own four bytes: a NAL unit of 300 bytes gets 00
    // 00 01 2C.
    const uint8_t length[4] = {uint8_t(n >> 24), uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n)};
    pending.data.insert(pending.data.end(), length, length + 4);
    pending.data.insert(pending.data.end(), nal.begin(), nal.end());
    if (type == 5) pending.sync = true;
    // Every slice ends a sample. This holds only with one slice per picture; a picture of two
    // slices would become two samples and shift all later times.
    if (type == 1 || type == 5) {
      pending.duration = frameDuration;
      units.push_back(pending);
      pending = Sample();
      // A fresh Sample starts as sync, so the flag must be cleared again, or each picture after
      // the first would be marked as a sync sample.
      pending.sync = false;
    }
  }
  return units;
}

std::vector<Sample> AdtsFrames(const Bytes& stream, double frameDuration) {
  std::vector<Sample> frames;
  for (size_t pos = 0; pos + 7 <= stream.size();) {
    // The 13-bit frame length is spread over three bytes and includes the header. Bytes 40 2E 7F
    // give 0 + 368 + 3 = 371.
    const size_t length = (stream[pos + 3] & 3) << 11 | stream[pos + 4] << 3 | stream[pos + 5] >> 5;
    // The low bit of the second byte says that no CRC is present; when it is clear, two CRC bytes
    // lengthen the header from 7 to 9.
    const size_t header = (stream[pos + 1] & 1) ? 7 : 9;
    // Stops at a frame cut off by the end of the stream. The check against the header size also
    // rejects length 0, which would keep the loop at the same position forever.
    if (length < header || pos + length > stream.size()) break;
    Sample s;
    s.data = Bytes(stream.begin() + pos + header, stream.begin() + pos + length);
    s.duration = frameDuration;
    frames.push_back(s);
    pos += length;
  }
  return frames;
}

struct Wave {
  uint16_t channels = 0, bits = 0;
  uint32_t rate = 0;
  Bytes data;
};

// Walks the RIFF chunks and keeps the format fields and the sample bytes. Without a 'data' chunk
// the data stays empty, which the caller checks.
Wave ParseWave(const Bytes& file) {
  Wave w;
  // The first 12 bytes are the RIFF tag, the file size and the WAVE tag.
  for (size_t pos = 12; pos + 8 <= file.size();) {
    uint32_t size;
    // RIFF numbers are little-endian and are copied as they stand, so the host must be
    // little-endian too.
    std::memcpy(&size, &file[pos + 4], 4);
    if (std::memcmp(&file[pos], "fmt ", 4) == 0) {
      std::memcpy(&w.channels, &file[pos + 10], 2);
      std::memcpy(&w.rate, &file[pos + 12], 4);
      std::memcpy(&w.bits, &file[pos + 22], 2);
    }
    if (std::memcmp(&file[pos], "data", 4) == 0) {
      // The copy is limited to the bytes present, in case the chunk claims more than the file
      // holds.
      w.data = Bytes(file.begin() + pos + 8, file.begin() + pos + 8 + std::min<size_t>(size, file.size() - pos - 8));
    }
    // Chunks are padded to an even length, and the size field does not count the pad byte: size 5
    // advances by 8 + 5 + 1 = 14.
    pos += 8 + size + (size & 1);
  }
  return w;
}

// Returns void because the ASSERT macros need it. A failure leaves only this function, and
// WriteFile carries on with its next box.
void Append(CMP4BaseAtom& box, Bytes& file) {
  ASSERT_EQ(0, box.CalculateSize());
  CMP4BaseStream stream;
  ASSERT_EQ(0, stream.CreateWriteBuffer(box.GetSize()));
  ASSERT_EQ(0, box.Write(stream));
  file.insert(file.end(), stream.GetBuffer(), stream.GetBuffer() + stream.GetWrittenLength());
}

// isom file, moov after mdat, one track built from `record`. pcmFrame: bytes per PCM frame or
// kNotPcm.
Bytes WriteFile(const mp4_stream_info& record, const std::vector<Sample>& samples, uint32_t pcmFrame) {
  mp4_box_settings settings{};
  settings.valid = 1;
  settings.bIsGenericMP4 = 1;
  settings.creationTime = 1700000000;
  CMP4SampleEntryBuilder builder;
  MP4TreeContext context;
  // The context holds plain addresses, so settings and builder are declared before the boxes and
  // outlive them.
  context.settings = &settings;
  context.sampleEntryBuilder = &builder;

  CMP4FileTypeAtom ftyp(&context);
  ftyp.SetMajorBrand(FourCC("isom"));
  ftyp.AddCompatibleBrand(FourCC("isom"));
  ftyp.AddCompatibleBrand(FourCC("mp41"));
  CMP4MovieAtom movie(&context);
  EXPECT_EQ(0, movie.Init());
  movie.GetMovieHeader()->SetTimescale(1000);
  MP4TrackSetup setup;
  setup.trackId = 1;
  setup.handlerType = record.handler;
  setup.codec = record.codec;
  setup.rate = record.rate;
  setup.streamRecord = &record;
  EXPECT_EQ(0, movie.SetupTrack(setup));

  CMP4MediaDataAtom mdat(&context);
  // Offsets count from the start of the mdat payload, since the sizes in front of it are only
  // computed after the loop.
  uint64_t offset = 0;
  uint32_t number = 1;
  for (const Sample& s : samples) {
    const uint32_t size = static_cast<uint32_t>(s.data.size());
    // Eight samples share a chunk: numbers 1, 9, 17 and so on start a new one.
    const bool newChunk = number % 8 == 1;
    // The sync flag is passed on only through the fourth argument: it equals the sample's own
    // offset for a sync sample and differs by one otherwise.
    EXPECT_EQ(0, movie.AddSample(1, number, offset, s.sync ? offset : offset + 1, size, s.duration, newChunk, 0,
                                 pcmFrame));
    ++number;
    // The box takes ownership of the buffer, so it gets a copy and the caller's samples stay
    // intact.
    std::unique_ptr<uint8_t[]> copy(new uint8_t[size]);
    std::memcpy(copy.get(), s.data.data(), size);
    EXPECT_EQ(0, mdat.AddData(std::move(copy), size));
    offset += size;
  }
  EXPECT_EQ(0, movie.SetTrackSampleFlags(1, pcmFrame != kNotPcm, false));
  EXPECT_EQ(0, movie.FinishTracks());
  EXPECT_EQ(0, ftyp.CalculateSize());
  EXPECT_EQ(0, mdat.CalculateSize());
  // Moves the offsets from payload to file positions, so both sizes must be calculated first. With
  // 24 bytes of ftyp and an 8-byte mdat header, offset 0 becomes 32. The boxes must then be
  // appended in this same order.
  EXPECT_EQ(0, movie.ShiftChunkOffsets(static_cast<uint32_t>(ftyp.GetSize() + mdat.GetHeaderSize())));
  Bytes file;
  Append(ftyp, file);
  Append(mdat, file);
  Append(movie, file);
  return file;
}

// Ignores the exit status but returns the error text after the output, so a failing tool shows up
// in the comparisons.
std::string Shell(const std::string& command) {
  std::string out, err;
  oracle::RunCommand(command, &out, &err);
  return out + err;
}

std::string Probe(const std::string& path, const std::string& stream, const std::string& entries,
                  const std::string& format = "") {
  return Shell("ffprobe -v error " + format + " -select_streams " + stream + " -show_entries stream=" + entries +
             " -of csv=p=0 " + oracle::ShellQuote(path));
}

class EntriesPlayback : public testing::Test {
 protected:
  // Even a single ffprobe warning fails the test, because its whole output must be empty.
  std::string Save(const Bytes& file, const std::string& name) {
    const std::string path = dir_.File(name);
    EXPECT_TRUE(oracle::WriteFile(path, std::string(file.begin(), file.end())));
    EXPECT_EQ("", Shell("ffprobe -v warning " + oracle::ShellQuote(path))) << name;
    return path;
  }
  oracle::TempDir dir_;
};

// Width and height of the first visual sample entry, found by walking the boxes.
std::pair<uint32_t, uint32_t> EntrySize(const Bytes& file) {
  // Each round finds one box among its siblings and narrows pos and end to its payload. A missing
  // box gives 0 by 0, which matches no real picture size.
  const char* path[] = {"moov", "trak", "mdia", "minf", "stbl", "stsd"};
  size_t pos = 0, end = file.size();
  for (const char* type : path) {
    while (pos + 8 <= end && std::memcmp(&file[pos + 4], type, 4) != 0) {
      pos += uint32_t(file[pos]) << 24 | file[pos + 1] << 16 | file[pos + 2] << 8 | file[pos + 3];
    }
    if (pos + 8 > end) return {0, 0};
    end = pos + (uint32_t(file[pos]) << 24 | file[pos + 1] << 16 | file[pos + 2] << 8 | file[pos + 3]);
    pos += 8;
  }
  const size_t entry = pos + 8;  // after version, flags and entry count
  // The width follows the 8-byte box header and 24 bytes of other fields; 07 80 reads as 1920.
  return {uint32_t(file[entry + 32] << 8 | file[entry + 33]), uint32_t(file[entry + 34] << 8 | file[entry + 35])};
}

TEST_F(EntriesPlayback, H264) {
  REQUIRE_ORACLE();
  for (const char* name : {"h264_nobframes.264", "entries_baseline.264", "entries_1080_420p10.264",
                           "entries_1080_422p.264", "entries_1080_422i.264", "entries_1080_444p.264"}) {
    const std::string input = oracle::FixturePath(name);
    const Bytes stream = ReadAll(input);
    mp4_stream_info record{};
    record.handler = FourCC("vide");
    record.codec = FourCC("h264");
    record.rate = 25;
    // The record stores a pointer into the raw stream, so the stream must outlive WriteFile. The
    // parameter sets have to lie within the first 4096 bytes.
    record.configuration = stream.data();
    record.configuration_size = static_cast<uint32_t>(std::min<size_t>(stream.size(), 4096));
    const Bytes file = WriteFile(record, AccessUnits(stream, 0.04), kNotPcm);
    const std::string out = Save(file, std::string(name) + ".mp4");
    const std::string entries = "codec_name,profile,pix_fmt,width,height";
    EXPECT_EQ(Probe(input, "v:0", entries, "-f h264"), Probe(out, "v:0", entries)) << name;
    const std::vector<std::string> expected = oracle::VideoHashes(input, true);
    EXPECT_FALSE(expected.empty());
    EXPECT_EQ(expected, oracle::VideoHashes(out)) << name;
    // ffprobe can take the picture size from the parameter sets, so the sample entry's own fields
    // are checked separately.
    const auto size = EntrySize(file);
    EXPECT_EQ(Probe(input, "v:0", "width,height", "-f h264"),
              std::to_string(size.first) + "," + std::to_string(size.second) + "\n")
        << name;
  }
}

TEST_F(EntriesPlayback, Aac) {
  REQUIRE_ORACLE();
  for (const char* name : {"aac_lc.adts", "entries_aac_22k.adts", "entries_aac_96k.adts", "entries_aac_71.adts"}) {
    const std::string input = oracle::FixturePath(name);
    const Bytes asc = ReadAll(input + ".asc.bin");
    mp4_stream_info record{};
    record.handler = FourCC("soun");
    record.codec = FourCC("aac ");
    record.configuration = asc.data();
    record.configuration_size = static_cast<uint32_t>(asc.size());
    const std::string csv = oracle::ReadFile(input + ".stream.csv");  // aac,LC,rate,channels
    // The search starts after "aac," and finds the comma behind the profile. For aac,LC,44100,2
    // the conversion reads 44100 and stops at the next comma; a frame of 1024 samples then lasts
    // about 0.0232 s.
    const double rate = std::stod(csv.substr(csv.find(',', 4) + 1));
    const Bytes file = WriteFile(record, AdtsFrames(ReadAll(input), 1024.0 / rate), kNotPcm);
    const std::string out = Save(file, std::string(name) + ".mp4");
    EXPECT_EQ(Probe(input, "a:0", "sample_rate,channels,profile"), Probe(out, "a:0", "sample_rate,channels,profile"))
        << name;
    const std::string expected = oracle::AudioMd5(input);
    EXPECT_FALSE(expected.empty());
    EXPECT_EQ(expected, oracle::AudioMd5(out)) << name;
  }
}

TEST_F(EntriesPlayback, Wave) {
  REQUIRE_ORACLE();
  struct Row {
    const char* name;
    const char* expected;  // codec_name,sample_rate,bits_per_sample
  } rows[] = {{"entries_pcm_48k_s16.wav", "pcm_s16le,48000,16\n"}, {"entries_pcm_96k_s24.wav", "pcm_s24le,96000,24\n"}};
  for (const Row& row : rows) {
    const std::string input = oracle::FixturePath(row.name);
    const Wave wave = ParseWave(ReadAll(input));
    ASSERT_FALSE(wave.data.empty());
    mp4_stream_info record{};
    record.handler = FourCC("soun");
    record.codec = FourCC("sowt");
    record.rate = wave.rate;
    record.channels = static_cast<uint8_t>(wave.channels);
    record.sample_size = wave.bits;
    // 16-bit stereo gives 2 * 16 / 8 = 4 bytes per frame, so a block below is 4096 bytes; the last
    // one may be shorter.
    const uint32_t frameBytes = wave.channels * wave.bits / 8u;
    std::vector<Sample> blocks;
    const size_t block = 1024 * frameBytes;
    for (size_t pos = 0; pos < wave.data.size(); pos += block) {
      Sample s;
      s.data = Bytes(wave.data.begin() + pos, wave.data.begin() + std::min(wave.data.size(), pos + block));
      blocks.push_back(s);
    }
    const std::string out = Save(WriteFile(record, blocks, frameBytes), std::string(row.name) + ".mp4");
    EXPECT_EQ(row.expected, Probe(out, "a:0", "codec_name,sample_rate,bits_per_sample")) << row.name;
    // Decoding both files to 32-bit samples compares the sound itself, whatever container or
    // sample width it came from.
    const std::string md5 = " -map 0:a -c:a pcm_s32le -f md5 -";
    EXPECT_EQ(Shell("ffmpeg -v error -i " + oracle::ShellQuote(input) + md5),
              Shell("ffmpeg -v error -i " + oracle::ShellQuote(out) + md5))
        << row.name;
  }
}

}  // namespace
