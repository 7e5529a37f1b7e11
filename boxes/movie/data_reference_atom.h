// The data reference box 'dref' and its entries 'url ' / 'urn '.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "boxes/core/base_atom.h"

namespace mp4box {

// One data entry. A new entry is a 'url ' with flags 1: the media is in the same file. The
// entry's payload (name and location texts) is kept as read.
class CMP4DEAtom : public CMP4FullAtom {
 public:
  explicit CMP4DEAtom(const MP4TreeContext* context) : CMP4FullAtom(context, FourCC("url "), 0, 1) {}
  int32_t Read(CMP4BaseStream& stream) override;
  int32_t Write(CMP4BaseStream& stream) override;
  int32_t CalculateSize() override;
  uint32_t GetDataLength() const { return static_cast<uint32_t>(data_.size()); }

 private:
  std::vector<uint8_t> data_;
};

class CMP4DataReferenceAtom : public CMP4FullAtom {
 public:
  explicit CMP4DataReferenceAtom(const MP4TreeContext* context) : CMP4FullAtom(context, FourCC("dref")) {}
  // One self-contained 'url ' entry.
  int32_t Init() override;
  int32_t Read(CMP4BaseStream& stream) override;
  int32_t Write(CMP4BaseStream& stream) override;
  int32_t CalculateSize() override;
  size_t GetEntryCount() const { return entries_.size(); }

 private:
  std::vector<std::unique_ptr<CMP4DEAtom>> entries_;
};

}  // namespace mp4box
