// Object descriptor update commands: the bytes written, and what Parse reads back.
#include "boxes/descriptors/od_commands.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
using mp4::descriptor::FileFormatOD;
using mp4::descriptor::ObjectDescriptorUpdate;

// Adds the references in the order given, which is the order expected in the written bytes. The
// caller passes the result on to AddDescriptor, which takes it over.
std::unique_ptr<FileFormatOD> Od(uint16_t id, const std::vector<uint16_t>& refs) {
  auto od = std::make_unique<FileFormatOD>();
  od->ObjectDescriptorID = id;
  for (uint16_t ref : refs) od->AddEsIdRef(ref);
  return od;
}

// Returns exactly the bytes written: the 256-byte scratch buffer is cut to the writer's position,
// so comparisons also check the length.
Bytes Written(const ObjectDescriptorUpdate& update) {
  Bytes buffer(256);
  SPL::BitstreamWriter writer;
  writer.Init(buffer.data(), static_cast<uint32_t>(buffer.size()));
  EXPECT_TRUE(update.Write(writer));
  buffer.resize(writer.GetBytePos());
  return buffer;
}

TEST(ObjectDescriptorUpdate, WritesAndParsesBack) {
  // In the first row 01 0C is the command with a 12-byte body, and 11 0A a descriptor of 10 bytes.
  // 00 5F holds the id in its upper ten bits (0000000001), then a 0 bit and five 1 bits. A
  // four-byte entry 0F 02 follows for each reference. The last row has 1023, the largest id ten
  // bits can hold, and no references.
  const struct {
    std::vector<std::pair<uint16_t, std::vector<uint16_t>>> ods;
    Bytes expected;
  } cases[] = {
      {{{1, {1, 2}}}, {0x01, 0x0C, 0x11, 0x0A, 0x00, 0x5F, 0x0F, 0x02, 0x00, 0x01, 0x0F, 0x02, 0x00, 0x02}},
      {{{20, {1}}, {10, {2}}},
       {0x01, 0x10, 0x11, 0x06, 0x05, 0x1F, 0x0F, 0x02, 0x00, 0x01, 0x11, 0x06, 0x02, 0x9F, 0x0F, 0x02, 0x00, 0x02}},
      {{{10, {1}}}, {0x01, 0x08, 0x11, 0x06, 0x02, 0x9F, 0x0F, 0x02, 0x00, 0x01}},
      {{{1023, {}}}, {0x01, 0x04, 0x11, 0x02, 0xFF, 0xDF}},
  };
  for (const auto& c : cases) {
    ObjectDescriptorUpdate update;
    // Descriptors stay in insertion order: the second row adds id 20 before id 10, and both the
    // bytes and the parsed list must keep that.
    for (const auto& [id, refs] : c.ods) ASSERT_TRUE(update.AddDescriptor(Od(id, refs)));
    const Bytes written = Written(update);
    EXPECT_EQ(written, c.expected);

    ObjectDescriptorUpdate parsed;
    uint32_t consumed = 0;
    ASSERT_TRUE(parsed.Parse(written.data(), static_cast<uint32_t>(written.size()), consumed));
    EXPECT_EQ(consumed, written.size());
    ASSERT_EQ(parsed.GetCount(), c.ods.size());
    for (size_t i = 0; i < c.ods.size(); ++i) {
      EXPECT_EQ(parsed.GetDescriptor(i)->tag, SPL_MPEG4::MPEG4DescriptorOD::kFileFormatTag);
      EXPECT_EQ(parsed.GetDescriptor(i)->ObjectDescriptorID, c.ods[i].first);
      EXPECT_EQ(parsed.GetDescriptor(i)->esIdRefs, c.ods[i].second);
    }
    // An index equal to the count yields null rather than an out-of-range access.
    EXPECT_EQ(parsed.GetDescriptor(c.ods.size()), nullptr);
  }
  ObjectDescriptorUpdate update;
  EXPECT_FALSE(update.AddDescriptor(nullptr));
}

TEST(ObjectDescriptorUpdate, ParseIsBoundedByItsLength) {
  ObjectDescriptorUpdate update;
  uint32_t consumed = 0;
  const Bytes empty = {0x01, 0x00, 0x00, 0x00};
  ASSERT_TRUE(update.Parse(empty.data(), 4, consumed));
  // The body is empty, so parsing stops after tag and length; the two zero bytes behind them are
  // not consumed.
  EXPECT_EQ(consumed, 2u);
  EXPECT_EQ(update.GetCount(), 0u);

  const Bytes command = {0x01, 0x0C, 0x11, 0x0A, 0x00, 0x5F, 0x0F, 0x02, 0x00, 0x01, 0x0F, 0x02, 0x00, 0x02};
  // Its length byte passes the bytes given: every shorter prefix is refused.
  for (uint32_t length = 0; length < command.size(); ++length) {
    EXPECT_FALSE(update.Parse(command.data(), length, consumed)) << length;
  }
  // Another command tag is refused.
  Bytes other = command;
  other[0] = 0x02;
  EXPECT_FALSE(update.Parse(other.data(), static_cast<uint32_t>(other.size()), consumed));
  // A descriptor of the body that does not read is stepped over; one whose size passes the
  // body ends the walk.
  const Bytes mixed = {0x01, 0x0B, 0x55, 0x01, 0x00, 0x11, 0x02, 0x00, 0x5F, 0x11, 0x09, 0x00, 0x5F};
  // The 11-byte body splits into 3 + 4 + 4. Tag 55 is stepped over by its size, 11 02 reads as id
  // 1, and the last descriptor claims nine bytes where two remain. Parsing still succeeds and
  // consumes the whole command, all 13 bytes.
  ASSERT_TRUE(update.Parse(mixed.data(), static_cast<uint32_t>(mixed.size()), consumed));
  EXPECT_EQ(consumed, mixed.size());
  // The same object went through the calls above, so a count of 1 also shows that they left no
  // descriptor behind.
  ASSERT_EQ(update.GetCount(), 1u);
  EXPECT_EQ(update.GetDescriptor(0)->ObjectDescriptorID, 1);
}

TEST(ObjectDescriptorUpdate, WriterTooSmallFails) {
  ObjectDescriptorUpdate update;
  update.AddDescriptor(Od(1, {1, 2}));
  uint8_t small[8];
  SPL::BitstreamWriter writer;
  writer.Init(small, sizeof small);
  // These are the descriptors of the first table row, which need 14 bytes; with room for eight,
  // the write has to report failure.
  EXPECT_FALSE(update.Write(writer));
}

}  // namespace
