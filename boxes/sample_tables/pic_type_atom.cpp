#include "boxes/sample_tables/pic_type_atom.h"

#include <cstdint>
#include <vector>

#include "boxes/core/safe_vector.h"

namespace mp4box {

int32_t CMP4PicTypeAtom::AddSample(uint32_t dependencyCode) {
  // Without QuickTime: 0x26 intra (others depend on it), 0x16 predicted and referenced,
  // 0x1A not referenced. QuickTime marks only the samples no other sample depends on.
  static constexpr uint8_t kMp4[4] = {0x00, 0x26, 0x16, 0x1A};
  static constexpr uint8_t kQuickTime[4] = {0x00, 0x00, 0x00, 0x08};
  if (dependencyCode > 3) return kInvalid;
  return AddEntry(Settings().bIsQuickTimeFormat ? kQuickTime[dependencyCode] : kMp4[dependencyCode]);
}

int32_t CMP4PicTypeAtom::AddEntry(uint8_t flags) { return TryPush(bytes_, flags); }

int32_t CMP4PicTypeAtom::Read(CMP4BaseStream& stream) {
  BoxReader reader = Reader(stream);
  ReadVersionAndFlags(reader);
  std::vector<uint8_t> bytes;
  int32_t status = TryResize(bytes, reader.Left());
  if (status < 0) return status;
  reader.Bytes(bytes.data(), bytes.size());
  bytes_.swap(bytes);
  return reader.Finish();
}

int32_t CMP4PicTypeAtom::CalculateSize() {
  if (bytes_.empty()) {
    size_ = 0;  // absent from the file
    return kOk;
  }
  int32_t status = CMP4FullAtom::CalculateSize();
  return status < 0 ? status : AddToSize(bytes_.size());
}

int32_t CMP4PicTypeAtom::Write(CMP4BaseStream& stream) {
  bytesWritten_ = 0;
  int32_t status = CalculateSize();
  if (status < 0 || size_ == 0) return status;
  BoxWriter writer = WriteFullHeader(stream);
  writer.Bytes(bytes_.data(), bytes_.size());
  return FinishWrite(writer);
}

}  // namespace mp4box
