// Byte-exact boxes, typed from ISO/IEC 14496-12 (and 14496-1 for 'iods'), with the box clock
// pinned to 0xE179A180.
#include <gtest/gtest.h>

#include "boxes/movie/data_reference_atom.h"
#include "boxes/movie/edit_list_atom.h"
#include "boxes/movie/free_space_atom.h"
#include "boxes/movie/handler_reference_atom.h"
#include "boxes/movie/media_data_atom.h"
#include "boxes/movie/media_header_atom.h"
#include "boxes/movie/media_information_header_atom.h"
#include "boxes/movie/movie_atom.h"
#include "boxes/movie/movie_header_atom.h"
#include "boxes/movie/object_descriptor_atom.h"
#include "boxes/movie/track_header_atom.h"
#include "boxes/sample_tables/sample_table_atom.h"
#include "movie_fixture.h"

using namespace mp4box;
using namespace boxtest;

namespace {

// The pinned clock as hex text, to be spliced into expected bytes. It stands twice in a header,
// for the creation and the modification time.
constexpr char kT[] = "E179A180";

// A minimal box with a user type and four bytes of payload, made to test the header forms. The 4
// added in CalculateSize has to agree with the 4 bytes sent by Write, or the announced size would
// not match the box.
class UserBox : public CMP4BaseAtom {
 public:
  explicit UserBox(const MP4TreeContext* context) : CMP4BaseAtom(context, FourCC("uuid")) {}
  int32_t CalculateSize() override {
    // The base class goes first: it sets the size to that of the header, and the payload is added
    // on top.
    int32_t status = CMP4BaseAtom::CalculateSize();
    return status < 0 ? status : AddToSize(4);
  }
  int32_t Write(CMP4BaseStream& stream) override {
    // WriteHeader runs while the writer is being constructed, so the header is in the stream
    // before the payload bytes.
    BoxWriter writer(stream, bytesWritten_, WriteHeader(stream));
    writer.Bytes(reinterpret_cast<const uint8_t*>("abcd"), 4);
    return FinishWrite(writer);
  }
};

// Sizes the box but writes its header alone, which lets tests announce gigabytes of payload
// without holding them. `status` reports the last step reached: a failed size calculation returns
// an empty string and leaves its error there.
std::string HeaderAlone(CMP4BaseAtom& box, int32_t* status) {
  *status = box.CalculateSize();
  if (*status < 0) return "";
  CMP4BaseStream stream;
  stream.CreateWriteBuffer(box.GetHeaderSize());
  *status = box.WriteHeader(stream);
  return Hex(std::vector<uint8_t>(stream.GetBuffer(), stream.GetBuffer() + stream.GetWrittenLength()));
}

}  // namespace

TEST(GoldenBoxes, EmptyMovieAndFreeSpace) {
  Tree tree;
  CMP4MovieAtom movie(&tree.context);
  EXPECT_EQ(Hex(Serialize(movie)), "000000086D6F6F76");
  CMP4FreeSpaceAtom free(&tree.context);
  free.SetDataSize(100, false);
  // 0x6C is 108: 8 bytes of header and 100 zero bytes, which are 200 hex digits.
  EXPECT_EQ(Hex(Serialize(free)), "0000006C66726565" + std::string(200, '0'));
}

TEST(GoldenBoxes, UuidWithLargeSizeOrdersLargeSizeBeforeUserType) {
  Tree tree;
  UserBox box(&tree.context);
  const uint8_t userType[16] = {0x6B, 0x68, 0x40, 0xF2, 0x5F, 0x24, 0x4F, 0xC5,
                                0xBA, 0x39, 0xA5, 0x1B, 0xCF, 0x03, 0x23, 0xF3};
  box.SetUserType(userType);
  box.SetLargeSize();
  // A size field of 1 says that a 64-bit size follows the type. The total is 4 + 4 + 8 + 16 + 4 =
  // 36, or 0x24, of which the first 32 bytes are header.
  EXPECT_EQ(Hex(Serialize(box)), Strip("00000001 75756964 0000000000000024 6B6840F25F244FC5BA39A51BCF0323F3 61626364"));
  EXPECT_EQ(box.GetHeaderSize(), 32u);
}

TEST(GoldenBoxes, MediaDataHeaders) {
  Tree tree;
  int32_t status = 0;
  CMP4MediaDataAtom large(&tree.context);
  // 5 GiB is 0x140000000. The header with a 64-bit size adds 16 bytes, which gives 0x140000010.
  large.SetDataSize(5ull << 30, true);
  EXPECT_EQ(HeaderAlone(large, &status), Strip("00000001 6D646174 0000000140000010"));
  EXPECT_EQ(status, 0);
  CMP4MediaDataAtom fits(&tree.context);
  // The largest payload for a 32-bit size: adding the 8-byte header gives exactly 0xFFFFFFFF. One
  // byte more, as in the next box, reaches 2^32 and is refused when the size is calculated,
  // because the large form was not asked for.
  fits.SetDataSize(0xFFFFFFF7u, false);
  EXPECT_EQ(HeaderAlone(fits, &status), "FFFFFFFF6D646174");
  CMP4MediaDataAtom overflows(&tree.context);
  overflows.SetDataSize(0xFFFFFFF8u, false);
  HeaderAlone(overflows, &status);
  EXPECT_EQ(status, kInvalid);
}

TEST(GoldenBoxes, MediaDataWriteChecksItsPieces) {
  Tree tree;
  CMP4MediaDataAtom mdat(&tree.context);
  std::unique_ptr<uint8_t[]> piece(new uint8_t[3]{1, 2, 3});
  ASSERT_EQ(mdat.AddData(std::move(piece), 3), 0);
  EXPECT_EQ(Hex(Serialize(mdat)), "0000000B6D646174010203");
  // Three bytes are held but ten are announced. Sizing goes by the announced number, so the
  // difference shows up when the box is written.
  mdat.SetDataSize(10, false);  // payload announced beyond the pieces held
  int32_t status = 0;
  Serialize(mdat, &status);
  EXPECT_EQ(status, kSizeMismatch);
}

TEST(GoldenBoxes, MovieHeader) {
  Tree tree;
  CMP4MovieHeaderAtom mvhd(&tree.context);
  mvhd.SetTimescale(1000);
  mvhd.SetDuration(5000);
  auto bytes = Serialize(mvhd);
  ASSERT_EQ(bytes.size(), 108u);
  EXPECT_EQ(Hex(bytes, 0, 34), Strip(std::string("0000006C 6D766864 00000000") + kT + kT + "000003E8 00001388 00010000 0100"));
  EXPECT_EQ(Hex(bytes, 34, 10), std::string(20, '0'));
  // The identity matrix: nine 32-bit values, with 1.0 written as 00010000 in 16.16 form and the
  // last one as 40000000 in 2.30 form.
  EXPECT_EQ(Hex(bytes, 44, 36), Strip("00010000 00000000 00000000 00000000 00010000 00000000 00000000 00000000 40000000"));
  // One more than 32 bits can hold, so the box switches to version 1. Both times and the duration
  // grow from 4 to 8 bytes, taking the box from 108 to 120.
  mvhd.SetDuration(1ull << 32);
  bytes = Serialize(mvhd);
  ASSERT_EQ(bytes.size(), 120u);
  EXPECT_EQ(Hex(bytes, 8, 32), Strip(std::string("01000000 00000000") + kT + "00000000" + kT + "000003E8 0000000100000000"));
}

TEST(GoldenBoxes, TrackHeaderFlagsPerMode) {
  struct Row {
    Mode mode;
    int32_t timecodeStart;
    uint32_t flags;
  };
  // The flag bits are 1 enabled, 2 in movie, 4 in preview and 8 in poster. In QuickTime mode, a
  // nonzero timecode start changes the result from 1 to 15.
  const Row rows[] = {{Mode::kMp4, 0, 7}, {Mode::kMj2, 0, 3}, {Mode::kQuickTime, 0, 1}, {Mode::kQuickTime, 3600, 15}};
  for (const Row& row : rows) {
    Tree tree(row.mode);
    tree.settings.timecodeStart = row.timecodeStart;
    CMP4TrackHeaderAtom tkhd(&tree.context);
    tkhd.SetTrackID(1);
    tkhd.SetDimensions(320, 240);
    auto bytes = Serialize(tkhd);
    ASSERT_EQ(bytes.size(), 92u);
    EXPECT_EQ(Hex(bytes, 8, 4), "000000" + Hex({uint8_t(row.flags)})) << int(row.mode);
    EXPECT_EQ(Hex(bytes, 12, 12), Strip(std::string(kT) + kT + "00000001"));
    // Width and height close the box as 16.16 fixed point: 320 is 0140 0000 and 240 is 00F0 0000.
    EXPECT_EQ(Hex(bytes, 84, 8), "0140000000F00000");
  }
}

TEST(GoldenBoxes, MediaHeader) {
  Tree tree;
  CMP4MediaHeaderAtom mdhd(&tree.context);
  auto bytes = Serialize(mdhd);
  ASSERT_EQ(bytes.size(), 32u);
  // 15C7 packs the language "eng" as three 5-bit letters counted from a = 1: 5, 14 and 7.
  EXPECT_EQ(Hex(bytes), Strip(std::string("00000020 6D646864 00000000") + kT + kT + "00000000 00000000 15C7 0000"));
}

TEST(GoldenBoxes, HandlerNamesPerMode) {
  struct Row {
    Mode mode;
    size_t size;
    std::string name;
  };
  // The name starts at byte 32. MP4 and PSP modes end it with a zero: 32 + 36 = 68 and 32 + 20 =
  // 52. QuickTime mode puts a count byte in front and no zero behind: 0x1F is 31 characters, so 32
  // + 1 + 31 = 64.
  const Row rows[] = {
      {Mode::kMp4, 68, Hex(std::vector<uint8_t>{'Q'}) + "756F726E656C76616E65204D503420566964656F204D656469612048616E646C657200"},
      {Mode::kQuickTime, 64, "1F" + Hex(std::vector<uint8_t>{'Q'}) + "756F726E656C76616E6520566964656F204D656469612048616E646C6572"},
      {Mode::kPsp, 52, "566964656F204D656469612048616E646C657200"},
  };
  for (const Row& row : rows) {
    Tree tree(row.mode);
    CMP4HandlerReferenceAtom hdlr(&tree.context);
    // The codec type is mapped to a handler: 'avc ' gives 76696465, which is 'vide'.
    ASSERT_EQ(hdlr.SetHandlerForType(FourCC("avc "), 0), 0);
    auto bytes = Serialize(hdlr);
    ASSERT_EQ(bytes.size(), row.size);
    EXPECT_EQ(Hex(bytes, 12, 20), Strip("00000000 76696465 000000000000000000000000"));
    EXPECT_EQ(Hex(bytes, 32), row.name);
  }
}

TEST(GoldenBoxes, MediaInformationHeaders) {
  Tree tree;
  CMP4MediaInformationHeaderAtom header(&tree.context);
  EXPECT_EQ(Hex(Serialize(header)), Strip("00000014 766D6864 00000001 0000000000000000"));
  // Changing the handler type turns the same object into another box: 'vmhd' with flags 1 becomes
  // 'smhd' with flags 0, and then 'nmhd', which is a bare 12-byte full box head.
  header.SetHandlerType(FourCC("soun"));
  EXPECT_EQ(Hex(Serialize(header)), Strip("00000010 736D6864 00000000 00000000"));
  header.SetHandlerType(FourCC("nmhd"));
  header.SetFlags(0);
  EXPECT_EQ(Hex(Serialize(header)), Strip("0000000C 6E6D6864 00000000"));
}

TEST(GoldenBoxes, DataReference) {
  Tree tree;
  CMP4DataReferenceAtom dref(&tree.context);
  ASSERT_EQ(dref.Init(), 0);
  // Init alone supplies the single 'url ' entry. Its flag 1 says that the media data is in the
  // same file, so the entry carries no location and takes 12 bytes.
  EXPECT_EQ(Hex(Serialize(dref)), Strip("0000001C 64726566 00000000 00000001 0000000C 75726C20 00000001"));
}

TEST(GoldenBoxes, EditListPicksVersionFromValues) {
  Tree tree;
  CMP4EditListAtom elst(&tree.context);
  ASSERT_EQ(elst.AddEntry(1000, 0, 1, 0), 0);
  EXPECT_EQ(Hex(Serialize(elst)), Strip("0000001C 656C7374 00000000 00000001 000003E8 00000000 0001 0000"));
  CMP4EditListAtom large(&tree.context);
  // A duration of 2^32 needs version 1, where duration and media time take 8 bytes each. The entry
  // grows from 12 to 20 bytes and the box from 28 to 36.
  ASSERT_EQ(large.AddEntry(1ull << 32, 0, 1, 0), 0);
  EXPECT_EQ(Hex(Serialize(large)),
            Strip("00000024 656C7374 01000000 00000001 0000000100000000 0000000000000000 0001 0000"));
}

TEST(GoldenBoxes, ObjectDescriptorUsesMinimalExpandableLength) {
  Tree tree;
  CMP4ObjectDescriptorAtom two(&tree.context);
  two.AddTrackID(2);
  two.AddTrackID(1);
  // The ids were added as 2, 1 and are written as 1, 2. The length 0x13 is 19: two bytes of
  // descriptor id, five profile bytes and two track entries of 6 bytes.
  EXPECT_EQ(Hex(Serialize(two)),
            Strip("00000021 696F6473 00000000 10 13 004F FFFFFFFFFF 0E04 00000001 0E04 00000002"));
  struct Row {
    uint32_t ids;
    size_t size;
    std::string length;
  };
  // These counts lie on either side of the one-byte length limit of 127. 20 ids give 7 + 120 =
  // 127, or 7F. 21 ids give 133, which takes two bytes of 7 bits each: 81 05 is 1 * 128 + 5.
  for (const Row& row : {Row{20, 141, "7F"}, Row{21, 148, "8105"}}) {
    CMP4ObjectDescriptorAtom iods(&tree.context);
    for (uint32_t id = 1; id <= row.ids; ++id) iods.AddTrackID(id);
    auto bytes = Serialize(iods);
    ASSERT_EQ(bytes.size(), row.size);
    EXPECT_EQ(Hex(bytes, 12, 1 + row.length.size() / 2 + 2), "10" + row.length + "004F");
  }
}

TEST(GoldenBoxes, TimeToSample) {
  MovieFixture f;
  auto* table = f.AddVideo(1, 30000);
  ASSERT_NE(table, nullptr);
  for (uint32_t n = 1; n <= 3; ++n) ASSERT_EQ(table->AddSample(n, 100 * n, 0, 100, 1.0 / 30, 0, false, kNotPcm), 0);
  // 1/30 second at a timescale of 30000 is 1000 ticks, or 0x3E8. Three equal durations merge into
  // one run.
  EXPECT_EQ(Hex(Serialize(*table->GetTimeToSample())), Strip("00000018 73747473 00000000 00000001 00000003 000003E8"));
  ExpectConsistentTables(*table);
}

TEST(GoldenBoxes, SampleSizes) {
  MovieFixture f;
  auto* table = f.AddVideo(1, 30000);
  uint64_t offset = 0;
  for (uint32_t size : {10u, 20u, 30u}) {
    ASSERT_EQ(table->AddSample(uint32_t(offset / 10 + 1), offset, 0, size, 0.04, 0, false, kNotPcm), 0);
    offset += size;
  }
  // The sizes differ, so the common size field is zero and a table with one size per sample
  // follows.
  EXPECT_EQ(Hex(Serialize(*table->GetSampleSize())),
            Strip("00000020 7374737A 00000000 00000000 00000003 0000000A 00000014 0000001E"));
  ExpectConsistentTables(*table);

  MovieFixture pcm;
  auto* sound = pcm.AddSound(1, 48000);
  // The last argument is the PCM frame size. Each call brings 4096 / 4 = 1024 samples, so ten
  // calls make 10240, or 0x2800, and no size table is written. Each of those samples lasts one
  // tick.
  for (uint32_t n = 0; n < 10; ++n) ASSERT_EQ(sound->AddSample(n + 1, 4096ull * n, 0, 4096, 0, 0, false, 4), 0);
  EXPECT_EQ(Hex(Serialize(*sound->GetSampleSize())), Strip("00000014 7374737A 00000000 00000001 00002800"));
  EXPECT_EQ(Hex(Serialize(*sound->GetTimeToSample())), Strip("00000018 73747473 00000000 00000001 00002800 00000001"));
  ExpectConsistentTables(*sound);
}

TEST(GoldenBoxes, SampleToChunkRuns) {
  MovieFixture f;
  auto* table = f.AddVideo(1, 25);
  uint32_t n = 1;
  uint64_t offset = 0;
  for (uint32_t chunk : {5u, 5u, 3u, 3u, 5u}) {
    offset += 1000;  // a gap opens each chunk
    // Samples that follow each other without a gap share a chunk, while `n` keeps counting across
    // chunks.
    for (uint32_t i = 0; i < chunk; ++i, ++n, offset += 10) {
      ASSERT_EQ(table->AddSample(n, offset, 0, 10, 0.04, 0, false, kNotPcm), 0);
    }
  }
  // An entry is written only where the samples per chunk change. Chunks of 5, 5, 3, 3, 5 give
  // three runs: from chunk 1 with 5, from chunk 3 with 3 and from chunk 5 with 5.
  EXPECT_EQ(Hex(Serialize(*table->GetSampleToChunk())),
            Strip("00000034 73747363 00000000 00000003 00000001 00000005 00000001 00000003 00000003 00000001 "
                  "00000005 00000005 00000001"));
  ExpectConsistentTables(*table);
}

TEST(GoldenBoxes, ChunkOffsets) {
  MovieFixture f;
  auto* table = f.AddVideo(1, 25);
  ASSERT_EQ(table->AddSample(1, 48, 0, 10, 0.04, 0, false, kNotPcm), 0);
  // The first sample ends at 58, so offset 1000 does not continue it and opens a second chunk.
  ASSERT_EQ(table->AddSample(2, 1000, 0, 10, 0.04, 0, false, kNotPcm), 0);
  EXPECT_EQ(Hex(Serialize(*table->GetChunkOffset())), Strip("00000018 7374636F 00000000 00000002 00000030 000003E8"));

  MovieFixture large;
  auto* big = large.AddVideo(1, 25);
  // The table is told of the large offset before the sample is added. It then takes the 'co64'
  // form, with 8 bytes per offset.
  ASSERT_EQ(big->CheckLargeOffset(1ull << 32), 0);
  ASSERT_EQ(big->AddSample(1, 1ull << 32, 0, 10, 0.04, 0, false, kNotPcm), 0);
  EXPECT_EQ(Hex(Serialize(*big->GetChunkOffset())), Strip("00000018 636F3634 00000000 00000001 0000000100000000"));
}

TEST(GoldenBoxes, SyncSamples) {
  MovieFixture f;
  auto* table = f.AddVideo(1, 25);
  for (uint32_t n = 1; n <= 5; ++n) {
    const uint64_t offset = 10 * n;
    // A sync offset equal to the sample's offset marks a sync sample, and zero marks none, so the
    // table lists samples 1 and 4.
    ASSERT_EQ(table->AddSample(n, offset, (n == 1 || n == 4) ? offset : 0, 10, 0.04, 0, false, kNotPcm), 0);
  }
  EXPECT_EQ(Hex(Serialize(*table->GetSyncSample())), Strip("00000018 73747373 00000000 00000002 00000001 00000004"));

  MovieFixture none;
  auto* noSync = none.AddVideo(1, 25);
  for (uint32_t n = 1; n <= 3; ++n) ASSERT_EQ(noSync->AddSample(n, 10 * n, 0, 10, 0.04, 0, false, kNotPcm), 0);
  // An empty table is not the same as an absent one. It stays in the file to say that no sample is
  // a sync sample; without it, readers would take all of them as such.
  ASSERT_NE(noSync->GetSyncSample(), nullptr);
  EXPECT_EQ(Hex(Serialize(*noSync->GetSyncSample())), Strip("00000010 73747373 00000000 00000000"));
  EXPECT_FALSE(noSync->IsSyncSample(1));

  MovieFixture mj2(Mode::kMj2);
  auto* motion = mj2.AddTrack(1, FourCC("vide"), FourCC("jp2c"), VideoEntry(FourCC("mjp2"), 16, 16, 25));
  ASSERT_EQ(motion->AddSample(1, 10, 10, 10, 0.04, 0, false, kNotPcm), 0);
  EXPECT_EQ(motion->GetSyncSample(), nullptr);
  EXPECT_TRUE(motion->IsSyncSample(1));  // no table: every sample is a sync sample
}

TEST(GoldenBoxes, CompositionOffsets) {
  MovieFixture f;
  f.AddVideo(1, 25000);
  std::vector<MP4CompositionSample> runs;
  // Times here are in units of 100 ns. 400000 is 0.04 s, or 1000 ticks at 25000 per second, so
  // 1200000 gives 3000 and 800000 gives 2000. The two zeros in a row share one entry, which leaves
  // four.
  for (int32_t offset : {400000, 1200000, 0, 0, 800000}) runs.push_back({400000, offset, 0});
  ASSERT_EQ(f.movie->AddSampleRuns(1, runs), 0);
  auto* ctts = f.movie->GetTrack(1, false)->GetSampleTable()->GetCompositionOffset();
  EXPECT_EQ(Hex(Serialize(*ctts)), Strip("00000030 63747473 00000000 00000004 00000001 000003E8 00000001 00000BB8 "
                                         "00000002 00000000 00000001 000007D0"));
  runs.assign(3, MP4CompositionSample{400000, 400000, 0});
  // New runs replace the earlier ones: the count is 3, not 8. `ctts` still points at the track's
  // table, so the change shows through it.
  ASSERT_EQ(f.movie->AddSampleRuns(1, runs), 0);
  EXPECT_EQ(Hex(Serialize(*ctts)), Strip("00000018 63747473 00000000 00000001 00000003 000003E8"));
  // A single negative offset is enough to have the whole call refused.
  runs[1].compositionOffset = -1;
  EXPECT_EQ(f.movie->AddSampleRuns(1, runs), kInvalid);
  EXPECT_EQ(f.movie->AddSampleRuns(1, {}), kNothingToDo);
}

TEST(GoldenBoxes, SampleDependencyPerMode) {
  for (Mode mode : {Mode::kMp4, Mode::kQuickTime}) {
    Tree tree(mode);
    CMP4PicTypeAtom sdtp(&tree.context);
    for (uint32_t code : {1u, 2u, 3u}) ASSERT_EQ(sdtp.AddSample(code), 0);
    // One byte per sample after the 12-byte head, hence the size of 15. The same three codes give
    // different bytes in each mode; in QuickTime mode only code 3 leaves a nonzero byte.
    EXPECT_EQ(Hex(Serialize(sdtp)), std::string("0000000F7364747000000000") + (mode == Mode::kMp4 ? "26161A" : "000008"));
    EXPECT_EQ(sdtp.AddSample(4), kInvalid);
  }
  Tree tree;
  CMP4PicTypeAtom empty(&tree.context);
  EXPECT_TRUE(Serialize(empty).empty());  // absent without entries
  // Code 0 is a valid entry and is counted, unlike code 4 above, which is out of range.
  ASSERT_EQ(empty.AddSample(0), 0);
  EXPECT_EQ(empty.GetEntryCount(), 1u);
}
