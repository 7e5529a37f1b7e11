#include "boxes/movie/free_space_atom.h"

namespace mp4box {

int32_t CMP4FreeSpaceAtom::Write(CMP4BaseStream& stream) {
  BoxWriter writer(stream, bytesWritten_, WriteHeader(stream));
  writer.Zeros(dataSize_);
  return FinishWrite(writer);
}

}  // namespace mp4box
