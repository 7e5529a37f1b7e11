// Bit-built DTS frames for the header tests: core frames with chosen fields, their 14-bit
// repacking, and DTS-HD extension substreams with a valid header CRC.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "spl/bitstream_writer.h"
#include "spl/dts/dts_header.h"

namespace dts_test {

struct CoreFields {
  uint32_t ftype = 1, shortCount = 31, cpf = 0, nblks = 15, fsize = 2047, amode = 9, sfreq = 13, rate = 15;
  uint32_t reserved = 0, extAudioId = 0, extAudio = 0, lff = 1, pcmr = 5;
};

// A whole core frame of fsize + 1 bytes: the header, then a payload of a repeating pattern.
inline std::vector<uint8_t> CoreFrame(const CoreFields& f, uint8_t payload = 0x3C) {
  std::vector<uint8_t> frame(f.fsize + 1 > 32 ? f.fsize + 1 : 32, payload);
  SPL::BitstreamWriter w;
  w.Init(frame.data(), static_cast<uint32_t>(frame.size()));
  w.PutBits(0x7FFE8001, 32);
  w.PutBits(f.ftype, 1);
  w.PutBits(f.shortCount, 5);
  w.PutBits(f.cpf, 1);
  w.PutBits(f.nblks, 7);
  w.PutBits(f.fsize, 14);
  w.PutBits(f.amode, 6);
  w.PutBits(f.sfreq, 4);
  w.PutBits(f.rate, 5);
  w.PutBits(f.reserved, 1);
  w.PutBits(0, 4);  // DYNF, TIMEF, AUXF, HDCD
  w.PutBits(f.extAudioId, 3);
  w.PutBits(f.extAudio, 1);
  w.PutBits(0, 1);  // ASPF
  w.PutBits(f.lff, 2);
  w.PutBits(0, 1);  // HFLAG
  if (f.cpf) w.PutBits(0xABCD, 16);
  w.PutBits(0, 1);       // FILTS
  w.PutBits(7, 4);       // VERNUM
  w.PutBits(0, 2);       // CHIST
  w.PutBits(f.pcmr, 3);
  frame.resize(f.fsize + 1);
  return frame;
}

// The frame in the 14-bit packing: 14 bits per big-endian word, sign-extended into the top two
// bits; the last word is padded with zero bits.
inline std::vector<uint8_t> Repack14Bit(const std::vector<uint8_t>& frame) {
  std::vector<uint8_t> packed;
  uint64_t bits = 0;
  uint32_t held = 0;
  auto putWord = [&packed](uint32_t value) {
    if (value & 0x2000) value |= 0xC000;
    packed.push_back(static_cast<uint8_t>(value >> 8));
    packed.push_back(static_cast<uint8_t>(value));
  };
  for (uint8_t byte : frame) {
    bits = (bits << 8) | byte;
    held += 8;
    if (held >= 14) {
      held -= 14;
      putWord(static_cast<uint32_t>(bits >> held) & 0x3FFF);
    }
  }
  if (held > 0) putWord(static_cast<uint32_t>(bits << (14 - held)) & 0x3FFF);
  return packed;
}

struct SubstreamFields {
  uint32_t index = 0;
  uint32_t clockCode = 2;  // 48000 Hz
  uint32_t durationCode = 3;
  uint32_t codingMode = 0;
  uint32_t coreExtensionMask = 0x001;
  uint32_t maxRateCode = 12;  // 48000 Hz
  uint32_t channels = 2;
  uint32_t payloadBytes = 64;
  bool staticFields = true;
};

// Overwrites n bits of the buffer from bit `position` on with the low n bits of value.
inline void PatchBits(std::vector<uint8_t>& buffer, uint32_t position, uint64_t value, uint32_t n) {
  for (uint32_t i = 0; i < n; ++i) {
    const uint32_t bit = position + i;
    const uint8_t mask = static_cast<uint8_t>(0x80 >> (bit % 8));
    if ((value >> (n - 1 - i)) & 1) {
      buffer[bit / 8] |= mask;
    } else {
      buffer[bit / 8] &= static_cast<uint8_t>(~mask);
    }
  }
}

// Whole bytes the writer has begun (pads the last one with zero bits).
inline uint32_t CloseBytes(SPL::BitstreamWriter& w) {
  w.PutBits(0, 7);
  return w.GetBytePos();
}

// An extension substream with one asset: header (sizes in the short form) closed by its CRC
// word, then payloadBytes of payload.
inline std::vector<uint8_t> Substream(const SubstreamFields& f) {
  std::vector<uint8_t> descriptor(32, 0);
  SPL::BitstreamWriter d;
  d.Init(descriptor.data(), static_cast<uint32_t>(descriptor.size()));
  d.PutBits(0, 9);  // size - 1, patched below
  d.PutBits(0, 3);  // asset index
  if (f.staticFields) {
    d.PutBits(0, 3);   // no asset type, language or info text
    d.PutBits(23, 5);  // 24-bit resolution
    d.PutBits(f.maxRateCode, 4);
    d.PutBits(f.channels - 1, 8);
    d.PutBits(0, 1);  // no one-to-one mapping of channels to speakers
    d.PutBits(0, 3);  // representation type
  }
  d.PutBits(0, 2);  // no DRC, no dialogue normalisation
  d.PutBits(f.codingMode, 2);
  if (f.codingMode == 0) d.PutBits(f.coreExtensionMask, 12);
  descriptor.resize(CloseBytes(d));
  PatchBits(descriptor, 0, descriptor.size() - 1, 9);

  std::vector<uint8_t> header(96, 0);
  SPL::BitstreamWriter w;
  w.Init(header.data(), static_cast<uint32_t>(header.size()));
  w.PutBits(0x64582025, 32);
  w.PutBits(0, 8);  // user bits
  w.PutBits(f.index, 2);
  w.PutBits(0, 1);   // short size fields
  w.PutBits(0, 8);   // header size - 1, patched below
  w.PutBits(0, 16);  // substream size - 1, patched below
  w.PutBits(f.staticFields, 1);
  if (f.staticFields) {
    w.PutBits(f.clockCode, 2);
    w.PutBits(f.durationCode, 3);
    w.PutBits(0, 1);  // no time stamp
    w.PutBits(0, 3);  // one presentation
    w.PutBits(0, 3);  // one asset
    w.PutBits((1u << (f.index + 1)) - 1, static_cast<uint8_t>(f.index + 1));  // its active substreams
    for (uint32_t s = 0; s <= f.index; ++s) w.PutBits(0, 8);
    w.PutBits(0, 1);  // no mix metadata
  }
  w.PutBits(f.payloadBytes - 1, 16);  // the asset's size
  for (uint8_t byte : descriptor) w.PutBits(byte, 8);
  const uint32_t headerBytes = CloseBytes(w) + 2;
  header.resize(headerBytes);
  const uint32_t substreamBytes = headerBytes + f.payloadBytes;
  PatchBits(header, 43, headerBytes - 1, 8);
  PatchBits(header, 51, substreamBytes - 1, 16);
  const uint16_t crc = SPL_DTS::Crc16(nullptr, header.data() + 5, headerBytes - 2 - 5);
  header[headerBytes - 2] = static_cast<uint8_t>(crc >> 8);
  header[headerBytes - 1] = static_cast<uint8_t>(crc);
  header.resize(substreamBytes, 0x5A);
  return header;
}

inline std::vector<uint8_t> Concat(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

}  // namespace dts_test
