/*
 * Reads, sizes and writes the ddts box, with VisitFields as the single description of field order
 * and widths for both directions. Bytes kept from a read take precedence over the members, so a
 * changed member reaches the output only once payload is empty, as BuildDTSConfig leaves it.
 */
#include "boxes/sample_entries/dts_specific_box_atom.h"

#include <type_traits>

#include "boxes/sample_entries/config_payload_atom.h"
#include "spl/bitstream_reader.h"
#include "spl/bitstream_writer.h"

namespace mp4box {

int32_t CDTSSpecificBoxAtom::Read(CMP4BaseStream& stream) {
  BoxReader reader = Reader(stream);
  std::vector<uint8_t> bytes;
  int32_t status = ReadRestOfPayload(reader, &bytes);
  if (status < 0) return status;
  // Checked before the swap and the cast, since payloadLength has only 32 bits.
  if (bytes.size() > UINT32_MAX) return kOverrun;
  payload.swap(bytes);
  payloadLength = static_cast<uint32_t>(payload.size());
  // The fields up to ChannelLayout; the final flags byte is not interpreted.
  SPL::BitstreamReader bits(false);
  bits.Init(payload.data(), payloadLength);
  VisitFields([&](auto& field, uint32_t width) {
    field = static_cast<std::remove_reference_t<decltype(field)>>(bits.GetBits(width));
  });
  // The visited fields take 152 bits, so fewer than 19 bytes end in kOverrun, with payload already
  // replaced.
  return bits.IsOverrun() ? kOverrun : kOk;
}

int32_t CDTSSpecificBoxAtom::CalculateSize() {
  const int32_t status = CMP4BaseAtom::CalculateSize();
  return status < 0 ? status : AddToSize(payload.empty() ? kFieldBytes : payload.size());
}

int32_t CDTSSpecificBoxAtom::Write(CMP4BaseStream& stream) {
  BoxWriter writer(stream, bytesWritten_, WriteHeader(stream));
  if (!payload.empty()) {
    // A box read from a file goes back as it came.
    writer.Bytes(payload.data(), payload.size());
    return FinishWrite(writer);
  }
  uint8_t fields[kFieldBytes] = {};
  SPL::BitstreamWriter bits;
  bits.Init(fields, kFieldBytes);
  VisitFields([&](const auto& field, uint32_t width) { bits.PutBits(field, static_cast<uint8_t>(width)); });
  // These 8 bits complete the 152 bits of fields to 160, the 20 bytes of kFieldBytes.
  bits.PutBits(0, 8);  // MultiAssetFlag, LBRDurationMod, ReservedBoxPresent, reserved
  writer.Bytes(fields, kFieldBytes);
  return FinishWrite(writer);
}

}  // namespace mp4box
