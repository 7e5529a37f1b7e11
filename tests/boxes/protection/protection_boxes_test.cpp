// The protection boxes byte for byte, written and read back, and the refusal of a 'sinf'
// that holds what no reader can use.
#include <gtest/gtest.h>

#include <vector>

#include "boxes/protection/protection_scheme_info_atom.h"
#include "boxes/protection/protection_sys_spec_header_atom.h"
#include "boxes/protection/sample_aux_info_sizes_atom.h"
#include "boxes/protection/sample_auxiliary_information_offsets_atom.h"
#include "boxes/protection/sample_encryption_atom.h"
#include "tests/boxes/box_test_support.h"

namespace {

using namespace mp4box;
using boxtest::Hex;
using boxtest::Serialize;
using boxtest::Strip;

constexpr uint8_t kKid[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};

// Reads `bytes` back into a fresh box of the same type (prepared by `prepare`) and writes it.
template <class Box, class Prepare>
std::vector<uint8_t> RoundTrip(const std::vector<uint8_t>& bytes, const MP4TreeContext* context, Prepare prepare,
                               int32_t* status) {
  // The stream is attached to the caller's vector through its pointer and size, so `bytes` must
  // outlive this call.
  CMP4BaseStream stream;
  stream.AttachMemory(bytes.data(), bytes.size());
  CMP4BaseAtom header(context, 0);
  *status = header.Read(stream);
  Box box(context);
  prepare(box);
  // The stream already stands behind the size and type, so the box gets them handed over and its
  // Read goes on from there. A box Read without this step would lack the extent that the header
  // gives.
  box.AdoptHeader(header);
  if (*status >= 0) *status = box.Read(stream);
  // On failure the result is empty, so a comparison with the written bytes fails as well. The
  // cases that expect a refusal drop the result and look at `status`.
  return *status >= 0 ? Serialize(box) : std::vector<uint8_t>();
}

// For boxes whose bytes are enough to read them; the others need something set first, such as the
// IV size of the sample encryption box.
template <class Box>
std::vector<uint8_t> RoundTrip(const std::vector<uint8_t>& bytes, const MP4TreeContext* context, int32_t* status) {
  return RoundTrip<Box>(bytes, context, [](Box&) {}, status);
}

TEST(ProtectionBoxes, ByteExactAndReadBack) {
  boxtest::Tree tree;
  const MP4TreeContext* c = &tree.context;
  int32_t status = 0;

  CTrackEncryptionInformationAtom tenc(c);
  tenc.SetDefaultIsEncrypted(5);  // written as 1
  tenc.SetDefaultIVSize(8);
  tenc.SetDefaultKID(kKid);
  const std::vector<uint8_t> tencBytes = Serialize(tenc);
  // 0x20 is 32 bytes: 8 of header, 4 of version and flags, 3 for the encrypted flag, 1 for the IV
  // size and 16 for the key ID.
  EXPECT_EQ(Hex(tencBytes), Strip("00000020 74656E63 00000000 000001 08 000102030405060708090A0B0C0D0E0F"));
  EXPECT_EQ(RoundTrip<CTrackEncryptionInformationAtom>(tencBytes, c, &status), tencBytes);

  CSchemeTypeAtom schm(c);
  schm.SetSchemeType(FourCC("cenc"));
  schm.SetSchemeVersion(0x10000);
  const std::vector<uint8_t> schmBytes = Serialize(schm);
  EXPECT_EQ(Hex(schmBytes), Strip("00000014 7363686D 00000000 63656E63 00010000"));
  EXPECT_EQ(RoundTrip<CSchemeTypeAtom>(schmBytes, c, &status), schmBytes);
  // With flags 1 the rest of the box is the URI, kept as stored.
  const std::vector<uint8_t> withUri = {0, 0, 0, 0x17, 's', 'c', 'h', 'm', 0, 0, 0, 1, 'c', 'e', 'n', 'c', 0, 1, 0, 0, 'u', 'r', 0};
  EXPECT_EQ(RoundTrip<CSchemeTypeAtom>(withUri, c, &status), withUri);

  // The rows are 16 bytes long but have 8 set. The box is left at its initial IV size, which takes
  // just those 8.
  const uint8_t ivs[3][16] = {{1, 1, 1, 1, 1, 1, 1, 1}, {2, 2, 2, 2, 2, 2, 2, 2}, {3, 3, 3, 3, 3, 3, 3, 3}};
  CSampleEncryptionAtom senc(c);
  for (const auto& iv : ivs) ASSERT_EQ(senc.AddEntry(iv, 0, nullptr), 0);
  const std::vector<uint8_t> sencBytes = Serialize(senc);
  // 8 of header, 4 of version and flags, 4 of count and 3 IVs of 8 give 40. With flags 0 an entry
  // is its IV and nothing else.
  EXPECT_EQ(sencBytes.size(), 40u);
  EXPECT_EQ(Hex(sencBytes, 0, 24), Strip("00000028 73656E63 00000000 00000003 0101010101010101"));
  EXPECT_EQ(RoundTrip<CSampleEncryptionAtom>(sencBytes, c, &status), sencBytes);
  // One sample with two pairs: every entry carries a count from then on.
  const SampleEncryptionPair pairs[2] = {{5, 100}, {7, 0}};
  ASSERT_EQ(senc.AddEntry(ivs[0], 2, pairs), 0);
  const std::vector<uint8_t> withPairs = Serialize(senc);
  // The sum is 68: 16 up to and including the sample count, four IVs, four 16-bit pair counts, and
  // two pairs of 6 bytes.
  EXPECT_EQ(withPairs.size(), 16u + 4 * 8 + 4 * 2 + 2 * 6);
  EXPECT_EQ(Hex(withPairs, 8, 4), "00000002");
  // The first entry was added without pairs and now shows a count of zero behind its IV.
  EXPECT_EQ(Hex(withPairs, 16, 10), Strip("0101010101010101 0000"));
  // The last entry takes 8 + 2 + 12 = 22 bytes. In a pair the first number has 16 bits and the
  // second 32, so {5, 100} becomes 0005 00000064.
  EXPECT_EQ(Hex(withPairs, withPairs.size() - 22, 22),
            Strip("0101010101010101 0002 0005 00000064 0007 00000000"));
  EXPECT_EQ(senc.GetEntrySize(3), 8u + 2 + 12);
  // A refused size must leave the old one in force, or entries already added would be written with
  // the wrong length.
  EXPECT_EQ(senc.SetIVSize(12), kInvalid);
  EXPECT_EQ(senc.GetIVSize(), 8);
  EXPECT_EQ(RoundTrip<CSampleEncryptionAtom>(withPairs, c, &status), withPairs);
  // Read with 16-byte IVs, the same bytes do not fit.
  RoundTrip<CSampleEncryptionAtom>(sencBytes, c, [](CSampleEncryptionAtom& b) { b.SetIVSize(16); }, &status);
  // Three IVs of 16 bytes need 48, and 24 are left behind the count.
  EXPECT_EQ(status, kOverrun);

  CSampleAuxInfoSizesAtom saiz(c);
  saiz.SetAuxInfoType(FourCC("cenc"), 0);
  saiz.SetDefaultSampleInfoSize(16, 75);
  const std::vector<uint8_t> saizDefault = Serialize(saiz);
  // Setting a type turns flags 1 on and adds its 8 bytes. A default size other than zero stands
  // for all 75 samples (0x4B), so no table follows.
  EXPECT_EQ(Hex(saizDefault), Strip("00000019 7361697A 00000001 63656E63 00000000 10 0000004B"));
  EXPECT_EQ(RoundTrip<CSampleAuxInfoSizesAtom>(saizDefault, c, &status), saizDefault);
  CSampleAuxInfoSizesAtom perSample(c);
  perSample.AddSize(30);
  perSample.AddSize(24);
  const std::vector<uint8_t> saizTable = Serialize(perSample);
  // Without a type the flags stay 0. The default size is written as 0, which announces one byte
  // per sample: 30 is 1E and 24 is 18.
  EXPECT_EQ(Hex(saizTable), Strip("00000013 7361697A 00000000 00 00000002 1E18"));
  EXPECT_EQ(RoundTrip<CSampleAuxInfoSizesAtom>(saizTable, c, &status), saizTable);

  CSampleAuxiliaryInformationOffsetsAtom saio(c);
  saio.SetAuxInfoType(FourCC("cenc"), 0);
  ASSERT_EQ(saio.AddOffset(0), 0);
  // SetOffset changes an offset that exists and adds none. After one AddOffset index 0 is valid
  // and index 1 is not.
  EXPECT_EQ(saio.SetOffset(1, 5), kNoChunk);
  ASSERT_EQ(saio.SetOffset(0, 1000), 0);
  const std::vector<uint8_t> saio0 = Serialize(saio);
  EXPECT_EQ(Hex(saio0), Strip("0000001C 7361696F 00000001 63656E63 00000000 00000001 000003E8"));
  EXPECT_EQ(RoundTrip<CSampleAuxiliaryInformationOffsetsAtom>(saio0, c, &status), saio0);
  // 0x100000000 is the first value that needs more than 32 bits. The box then moves to version 1
  // with 8-byte offsets and grows from 28 to 32 bytes.
  ASSERT_EQ(saio.SetOffset(0, 0x100000000ull), 0);
  const std::vector<uint8_t> saio1 = Serialize(saio);
  EXPECT_EQ(Hex(saio1), Strip("00000020 7361696F 01000001 63656E63 00000000 00000001 0000000100000000"));
  EXPECT_EQ(RoundTrip<CSampleAuxiliaryInformationOffsetsAtom>(saio1, c, &status), saio1);

  CProtectionSysSpecHeaderAtom pssh(c);
  pssh.SetSystemID(kKid);
  const std::vector<uint8_t> psshEmpty = Serialize(pssh);
  EXPECT_EQ(Hex(psshEmpty), Strip("00000020 70737368 00000000 000102030405060708090A0B0C0D0E0F 00000000"));
  const uint8_t data[3] = {9, 8, 7};
  pssh.SetData(data, 3);
  const std::vector<uint8_t> psshData = Serialize(pssh);
  // The data size field starts at 28, behind 8 of header, 4 of version and flags and 16 of system
  // ID.
  EXPECT_EQ(Hex(psshData, 28), Strip("00000003 090807"));
  EXPECT_EQ(RoundTrip<CProtectionSysSpecHeaderAtom>(psshData, c, &status), psshData);
  // A data size beyond the box is refused before anything is allocated for it.
  std::vector<uint8_t> lying = psshData;
  // Bytes 28 to 31 hold the data size, so it becomes 0xFFFF while 3 bytes of data follow.
  lying[31] = 0xFF;
  lying[30] = 0xFF;
  RoundTrip<CProtectionSysSpecHeaderAtom>(lying, c, &status);
  EXPECT_EQ(status, kOverrun);
}

TEST(ProtectionBoxes, SchemeInformationReadsItsThreeChildrenOnly) {
  boxtest::Tree tree;
  CProtectionSchemeInfoAtom sinf(&tree.context);
  // Init has to come before the getters below, whose results are used at once. The box that
  // RoundTrip reads into gets no such call.
  ASSERT_EQ(sinf.Init(), 0);
  sinf.GetOriginalFormat()->SetDataFormat(FourCC("avc1"));
  sinf.GetSchemeType()->SetSchemeType(FourCC("cenc"));
  sinf.GetTrackEncryption()->SetDefaultIVSize(16);
  const std::vector<uint8_t> bytes = Serialize(sinf);
  // The 20 and 32 are the scheme type and track encryption boxes as measured in the test above;
  // the 12 is the original format, and both 8s are bare headers of containers.
  EXPECT_EQ(bytes.size(), 8u + 12 + 20 + 8 + 32);
  int32_t status = 0;
  EXPECT_EQ(RoundTrip<CProtectionSchemeInfoAtom>(bytes, &tree.context, &status), bytes);
  // An unknown child makes the entry unreadable.
  std::vector<uint8_t> odd = bytes;
  odd.insert(odd.end(), {0, 0, 0, 8, 'f', 'r', 'e', 'e'});
  // The box grows from 80 to 88 bytes, so patching the lowest size byte is enough. The added child
  // itself is well formed; its type is what gets refused.
  odd[3] = static_cast<uint8_t>(odd.size());
  RoundTrip<CProtectionSchemeInfoAtom>(odd, &tree.context, &status);
  EXPECT_EQ(status, kUnexpectedProtectionChild);
}

}  // namespace
