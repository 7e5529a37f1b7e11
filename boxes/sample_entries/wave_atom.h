// The QuickTime 'wave' extension of sound sample entries and the two children it is read for:
// 'frma' (the original data format) and 'enda' (the byte order of the samples). The wave box
// is only read: its 'esds' describes the stream as a direct 'esds' would.
#pragma once

#include <cstdint>
#include <memory>

#include "boxes/core/base_atom.h"
#include "boxes/sample_entries/es_descriptor_atom.h"

namespace mp4box {

// A box holding one big-endian field: 'frma' (u32 data format), 'enda' (u16 flag, 1 for
// little-endian samples).
template <typename T>
class CMP4ValueAtom : public CMP4BaseAtom {
 public:
  CMP4ValueAtom(const MP4TreeContext* context, uint32_t type) : CMP4BaseAtom(context, type) {}
  int32_t Read(CMP4BaseStream& stream) override {
    BoxReader reader = Reader(stream);
    if constexpr (sizeof(T) == 4) {
      reader.U32(value);
    } else {
      reader.U16(value);
    }
    return reader.Finish();
  }
  int32_t Write(CMP4BaseStream& stream) override {
    BoxWriter writer(stream, bytesWritten_, WriteHeader(stream));
    if constexpr (sizeof(T) == 4) {
      writer.U32(value);
    } else {
      writer.U16(value);
    }
    return FinishWrite(writer);
  }
  int32_t CalculateSize() override {
    const int32_t status = CMP4BaseAtom::CalculateSize();
    return status < 0 ? status : AddToSize(sizeof(T));
  }

  T value = 0;
};

class CFormatAtom : public CMP4ValueAtom<uint32_t> {
 public:
  explicit CFormatAtom(const MP4TreeContext* context) : CMP4ValueAtom(context, FourCC("frma")) {}
};

class CEndianAtom : public CMP4ValueAtom<uint16_t> {
 public:
  explicit CEndianAtom(const MP4TreeContext* context) : CMP4ValueAtom(context, FourCC("enda")) {}
};

class CWaveAtom : public CMP4BaseAtom {
 public:
  explicit CWaveAtom(const MP4TreeContext* context)
      : CMP4BaseAtom(context, FourCC("wave")), endian_(context), format_(context) {}

  // Reads the children it knows and skips the others (the terminator among them); kOverrun
  // for a child larger than the rest of the box, the esds's status when that fails. A child
  // header that does not read otherwise ends the read.
  int32_t Read(CMP4BaseStream& stream) override;
  // The box is not written: kUnhandledChild.
  int32_t Write(CMP4BaseStream& stream) override;

  const CEndianAtom& Endian() const { return endian_; }
  const CFormatAtom& Format() const { return format_; }
  // The esds met inside, or null.
  const CMP4ESDAtom* Esds() const { return esds_.get(); }
  std::unique_ptr<CMP4ESDAtom> TakeEsds() { return std::move(esds_); }

 private:
  CEndianAtom endian_;
  CFormatAtom format_;
  std::unique_ptr<CMP4ESDAtom> esds_;
};

}  // namespace mp4box
