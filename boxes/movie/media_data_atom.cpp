#include "boxes/movie/media_data_atom.h"

#include <utility>

#include "boxes/core/safe_vector.h"

namespace mp4box {

int32_t CMP4MediaDataAtom::AddData(std::unique_ptr<uint8_t[]> data, uint64_t length) {
  if (data == nullptr && length != 0) return kNullArgument;
  if (length > UINT64_MAX - dataSize_) return kInvalid;
  const int32_t status = TryPush(pieces_, Piece{std::move(data), length});
  if (status < 0) return status;
  dataSize_ += length;
  return kOk;
}

int32_t CMP4MediaDataAtom::Write(CMP4BaseStream& stream) {
  BoxWriter writer(stream, bytesWritten_, WriteHeader(stream));
  for (const Piece& piece : pieces_) writer.Bytes(piece.data.get(), piece.length);
  return FinishWrite(writer);
}

}  // namespace mp4box
