/*
 * Keeps a box's payload as plain bytes, filled from a stream or by SetConfigPayload, and writes
 * them back uninterpreted. New bytes gather in a local vector that is swapped in only on success,
 * so a failure leaves the earlier payload in place.
 */
#include "boxes/sample_entries/config_payload_atom.h"

#include <cstring>

#include "boxes/core/safe_vector.h"

namespace mp4box {

// Starts at the reader's current position and finishes the reader, so it has to be the last read
// of a box.
int32_t ReadRestOfPayload(BoxReader& reader, std::vector<uint8_t>* bytes) {
  std::vector<uint8_t> read;
  if (TryResize(read, reader.Left()) < 0) return kNoMemory;
  reader.Bytes(read.data(), read.size());
  const int32_t status = reader.Finish();
  if (status < 0) return status;
  bytes->swap(read);
  return kOk;
}

int32_t CMP4ConfigPayloadAtom::Read(CMP4BaseStream& stream) {
  BoxReader reader = Reader(stream);
  return ReadRestOfPayload(reader, &payload_);
}

int32_t CMP4ConfigPayloadAtom::CalculateSize() {
  const int32_t status = CMP4BaseAtom::CalculateSize();
  return status < 0 ? status : AddToSize(payload_.size());
}

int32_t CMP4ConfigPayloadAtom::Write(CMP4BaseStream& stream) {
  BoxWriter writer(stream, bytesWritten_, WriteHeader(stream));
  writer.Bytes(payload_.data(), payload_.size());
  return FinishWrite(writer);
}

int32_t SetConfigPayload(CMP4ConfigPayloadAtom& box, const uint8_t* data, uint32_t length) {
  if (data == nullptr) return kNoMemory;
  std::vector<uint8_t> payload;
  if (TryResize(payload, length) < 0) return kNoMemory;
  // A length of 0 with non-null data succeeds and empties the payload.
  if (length != 0) std::memcpy(payload.data(), data, length);
  box.payload_.swap(payload);
  return kOk;
}

uint32_t GetConfigPayload(const CMP4ConfigPayloadAtom& box, const uint8_t** out) {
  if (box.payload_.empty()) return 0;
  // The pointer stays valid only until the payload is replaced.
  if (out != nullptr) *out = box.payload_.data();
  return static_cast<uint32_t>(box.payload_.size());
}

}  // namespace mp4box
