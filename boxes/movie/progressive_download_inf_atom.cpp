#include "boxes/movie/progressive_download_inf_atom.h"

#include "boxes/core/safe_vector.h"

namespace mp4box {

int32_t CProgressiveDownloadInfAtom::AddPair(uint32_t rate, uint32_t initialDelay) {
  return TryPush(pairs_, Pair{rate, initialDelay});
}

int32_t CProgressiveDownloadInfAtom::CalculateSize() {
  const int32_t status = CMP4FullAtom::CalculateSize();
  return status < 0 ? status : AddToSize(8 * uint64_t(pairs_.size()));
}

int32_t CProgressiveDownloadInfAtom::Write(CMP4BaseStream& stream) {
  BoxWriter writer = WriteFullHeader(stream);
  for (const Pair& pair : pairs_) {
    writer.U32(pair.rate);
    writer.U32(pair.initialDelay);
  }
  return FinishWrite(writer);
}

int32_t CProgressiveDownloadInfAtom::Read(CMP4BaseStream& stream) {
  BoxReader reader = Reader(stream);
  ReadVersionAndFlags(reader);
  std::vector<Pair> pairs;
  const uint64_t count = reader.Left() / 8;
  if (reader.Ok() && TryResize(pairs, count) < 0) return kNoMemory;
  for (Pair& pair : pairs) {
    reader.U32(pair.rate);
    reader.U32(pair.initialDelay);
  }
  pairs_.swap(pairs);
  return reader.Finish();
}

}  // namespace mp4box
