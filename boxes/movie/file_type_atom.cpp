#include "boxes/movie/file_type_atom.h"

#include "boxes/core/safe_vector.h"

namespace mp4box {

int32_t CMP4FileTypeAtom::AddCompatibleBrand(uint32_t brand) { return TryPush(brands_, brand); }

int32_t CMP4FileTypeAtom::Read(CMP4BaseStream& stream) {
  BoxReader reader = Reader(stream);
  reader.U32(majorBrand_);
  reader.U32(minorVersion_);
  const uint64_t count = reader.Left() / 4;
  std::vector<uint32_t> brands;
  const int32_t status = TryResize(brands, count);
  if (status < 0) return status;
  reader.U32Array(brands.data(), brands.size());
  brands_.swap(brands);
  return reader.Finish();
}

int32_t CMP4FileTypeAtom::CalculateSize() {
  int32_t status = CMP4BaseAtom::CalculateSize();
  return status < 0 ? status : AddToSize(8 + 4 * uint64_t(brands_.size()));
}

int32_t CMP4FileTypeAtom::Write(CMP4BaseStream& stream) {
  BoxWriter writer(stream, bytesWritten_, WriteHeader(stream));
  writer.U32(majorBrand_);
  writer.U32(minorVersion_);
  writer.U32Array(brands_.data(), brands_.size());
  return FinishWrite(writer);
}

}  // namespace mp4box
