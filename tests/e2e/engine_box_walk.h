// Reading back the box layout of a written file: top-level boxes, boxes inside the tracks,
// chunk offsets and sample counts.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace enginetest {

// One box of a file: type, offset, header and total size.
struct Box {
  std::string type;
  uint64_t offset = 0;
  uint64_t header = 0;
  uint64_t size = 0;
};

inline uint64_t ReadBe(const std::string& bytes, uint64_t at, int width) {
  uint64_t v = 0;
  for (int i = 0; i < width; ++i) v = v << 8 | static_cast<uint8_t>(bytes[at + i]);
  return v;
}

// The boxes of [begin, end) at one level; an entry with size 0 marks a broken layout.
inline std::vector<Box> WalkBoxes(const std::string& bytes, uint64_t begin, uint64_t end) {
  std::vector<Box> boxes;
  for (uint64_t at = begin; at + 8 <= end;) {
    Box box;
    box.offset = at;
    box.type = bytes.substr(at + 4, 4);
    box.size = ReadBe(bytes, at, 4);
    box.header = 8;
    if (box.size == 1 && at + 16 <= end) {
      box.size = ReadBe(bytes, at + 8, 8);
      box.header = 16;
    }
    if (box.size < box.header || box.size > end - at) {
      box.size = 0;
      boxes.push_back(box);
      break;
    }
    boxes.push_back(box);
    at += box.size;
  }
  return boxes;
}

// The first box of `type` found by a depth-first walk through the containers that lead to
// sample tables; null when there is none.
inline bool FindBox(const std::string& bytes, uint64_t begin, uint64_t end, const std::string& type, Box* out) {
  static const char* const kContainers[] = {"moov", "trak", "mdia", "minf", "stbl", "edts"};
  for (const Box& box : WalkBoxes(bytes, begin, end)) {
    if (box.size == 0) return false;
    if (box.type == type) {
      *out = box;
      return true;
    }
    for (const char* container : kContainers) {
      if (box.type == container && FindBox(bytes, box.offset + box.header, box.offset + box.size, type, out)) return true;
    }
  }
  return false;
}

// Every box of `type` inside the tracks, in file order.
inline std::vector<Box> FindAll(const std::string& bytes, const Box& moov, const std::string& type) {
  std::vector<Box> found;
  for (const Box& trak : WalkBoxes(bytes, moov.offset + moov.header, moov.offset + moov.size)) {
    Box box;
    if (trak.type == "trak" && FindBox(bytes, trak.offset + trak.header, trak.offset + trak.size, type, &box)) {
      found.push_back(box);
    }
  }
  return found;
}

// The entries of a 'stco' or 'co64' box.
inline std::vector<uint64_t> ChunkOffsets(const std::string& bytes, const Box& box) {
  const int width = box.type == "co64" ? 8 : 4;
  const uint64_t count = ReadBe(bytes, box.offset + 12, 4);
  std::vector<uint64_t> offsets;
  for (uint64_t i = 0; i < count; ++i) offsets.push_back(ReadBe(bytes, box.offset + 16 + i * width, width));
  return offsets;
}

// Sum of the sample counts of a 'ctts' box, and the sample count of an 'stsz' box.
inline uint64_t CompositionSampleCount(const std::string& bytes, const Box& ctts) {
  const uint64_t entries = ReadBe(bytes, ctts.offset + 12, 4);
  uint64_t total = 0;
  for (uint64_t i = 0; i < entries; ++i) total += ReadBe(bytes, ctts.offset + 16 + 8 * i, 4);
  return total;
}

inline uint64_t SizeSampleCount(const std::string& bytes, const Box& stsz) {
  return ReadBe(bytes, stsz.offset + 16, 4);
}

// The file with the creation and modification times of mvhd, tkhd and mdhd zeroed, found by
// walking the movie box (never by searching the media data). Boxes too short to hold the times
// are left alone.
inline std::string WithoutTimes(std::string bytes) {
  Box moov;
  for (const Box& box : WalkBoxes(bytes, 0, bytes.size())) {
    if (box.type == "moov") moov = box;
  }
  if (moov.size == 0) return bytes;
  auto zero = [&bytes](const Box& box) {
    const uint64_t times = box.size > 8 && bytes[box.offset + 8] == 1 ? 16 : 8;
    if (box.size >= 12 + times) std::fill_n(bytes.begin() + static_cast<int64_t>(box.offset + 12), times, '\0');
  };
  Box mvhd;
  if (FindBox(bytes, moov.offset + moov.header, moov.offset + moov.size, "mvhd", &mvhd)) zero(mvhd);
  for (const char* type : {"tkhd", "mdhd"}) {
    for (const Box& box : FindAll(bytes, moov, type)) zero(box);
  }
  return bytes;
}

}  // namespace enginetest
