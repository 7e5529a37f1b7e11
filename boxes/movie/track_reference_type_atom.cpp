/*
 * Keeps a list of track IDs; the box stores no count, since its size implies it.
 */
#include "boxes/movie/track_reference_type_atom.h"

#include "boxes/core/safe_vector.h"

namespace mp4box {

int32_t CMP4TrackReferenceTypeAtom::AddTrackID(uint32_t trackId) { return TryPush(trackIds_, trackId); }

int32_t CMP4TrackReferenceTypeAtom::Read(CMP4BaseStream& stream) {
  BoxReader reader = Reader(stream);
  std::vector<uint32_t> ids;
  // Four bytes make one ID, so 12 bytes left give three.
  const int32_t status = TryResize(ids, reader.Left() / 4);
  if (status < 0) return status;
  reader.U32Array(ids.data(), ids.size());
  // The new list is swapped in only once allocated, so a failed allocation leaves the earlier IDs
  // in place.
  trackIds_.swap(ids);
  return reader.Finish();
}

int32_t CMP4TrackReferenceTypeAtom::CalculateSize() {
  int32_t status = CMP4BaseAtom::CalculateSize();
  return status < 0 ? status : AddToSize(4 * uint64_t(trackIds_.size()));
}

int32_t CMP4TrackReferenceTypeAtom::Write(CMP4BaseStream& stream) {
  BoxWriter writer(stream, bytesWritten_, WriteHeader(stream));
  writer.U32Array(trackIds_.data(), trackIds_.size());
  return FinishWrite(writer);
}

}  // namespace mp4box
