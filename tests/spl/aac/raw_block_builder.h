// Test helper: ADTS frames whose raw data block is built element by element with the library's
// bit writer, and the frames of an ADTS file.
#pragma once

#include <cstdint>
#include <vector>

#include "spl/bitstream_writer.h"

namespace aactest {

// Element ids of a raw data block.
enum BlockElement : uint32_t { kSce = 0, kCpe = 1, kCce = 2, kLfe = 3, kDse = 4, kPce = 5, kFil = 6, kEnd = 7 };

class BlockBits {
 public:
  BlockBits() { writer_.Init(buffer_, sizeof buffer_); }

  BlockBits& U(uint32_t bits, uint64_t value) {
    writer_.PutBits(value, static_cast<uint8_t>(bits));
    count_ += bits;
    return *this;
  }
  // A single channel (or LFE) element: long window, no bands, no tools.
  BlockBits& EmptyChannel(uint32_t id = kSce) {
    return U(3, id).U(4, 0).U(8, 100).U(1, 0).U(2, 0).U(1, 0).U(6, 0).U(1, 0).U(3, 0);
  }
  // A fill element of `count` bytes whose first four bits are the extension type.
  BlockBits& Fill(uint32_t extensionType, uint32_t count) {
    U(3, kFil);
    if (count >= 15) {
      U(4, 15).U(8, count - 14);
    } else {
      U(4, count);
    }
    U(4, extensionType);
    for (uint32_t i = 0; i + 1 < count; ++i) U(8, 0xA5);
    return U(4, 0);
  }
  BlockBits& End() { return U(3, kEnd); }

  uint64_t BitCount() const { return count_; }
  std::vector<uint8_t> Bytes() const { return std::vector<uint8_t>(buffer_, buffer_ + (count_ + 7) / 8); }
  bool Failed() const { return writer_.HasError(); }

 private:
  uint8_t buffer_[4096] = {};
  SPL::BitstreamWriter writer_;
  uint64_t count_ = 0;
};

struct AdtsFields {
  uint32_t rateIndex = 6;  // 24000 Hz
  uint32_t profile = 1;    // object type minus one: LC
  uint32_t channelConfiguration = 1;
  uint32_t protectionAbsent = 1;
  uint32_t laterBlocks = 0;  // number_of_raw_data_blocks_in_frame
  uint32_t blockPosition = 0xFFFF;  // each raw_data_block_position with a CRC
};

// The ADTS header (with the block positions and a zero CRC when protected) and the block.
inline std::vector<uint8_t> AdtsFrameOf(const BlockBits& block, const AdtsFields& f = AdtsFields()) {
  const std::vector<uint8_t> body = block.Bytes();
  const uint32_t headerBytes = 7 + (f.protectionAbsent ? 0 : 2 * (f.laterBlocks + 1));
  uint8_t header[16] = {};
  SPL::BitstreamWriter w;
  w.Init(header, sizeof header);
  w.PutBits(0xFFF, 12);
  w.PutBits(0, 1);
  w.PutBits(0, 2);
  w.PutBits(f.protectionAbsent, 1);
  w.PutBits(f.profile, 2);
  w.PutBits(f.rateIndex, 4);
  w.PutBits(0, 1);
  w.PutBits(f.channelConfiguration, 3);
  w.PutBits(0, 4);
  w.PutBits(headerBytes + body.size(), 13);
  w.PutBits(0x7FF, 11);
  w.PutBits(f.laterBlocks, 2);
  if (!f.protectionAbsent) {
    for (uint32_t i = 0; i < f.laterBlocks; ++i) w.PutBits(f.blockPosition, 16);
    w.PutBits(0, 16);
  }
  std::vector<uint8_t> frame(header, header + headerBytes);
  frame.insert(frame.end(), body.begin(), body.end());
  return frame;
}

struct FrameSpan {
  uint32_t offset;
  uint32_t size;
};

// The frames of an ADTS file, by their aac_frame_length; a last frame cut by the end is left out.
inline std::vector<FrameSpan> AdtsFrames(const std::vector<uint8_t>& data) {
  std::vector<FrameSpan> frames;
  for (size_t at = 0; at + 7 <= data.size();) {
    const uint32_t length = (data[at + 3] & 3u) << 11 | data[at + 4] << 3 | data[at + 5] >> 5;
    if (length < 7 || at + length > data.size()) break;
    frames.push_back({static_cast<uint32_t>(at), length});
    at += length;
  }
  return frames;
}

}  // namespace aactest
