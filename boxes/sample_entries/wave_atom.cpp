#include "boxes/sample_entries/wave_atom.h"

#include <new>

namespace mp4box {

namespace {
constexpr uint64_t kChildHeader = 8;
}

int32_t CWaveAtom::Read(CMP4BaseStream& stream) {
  if (size_ < kChildHeader || size_ < bytesRead_) return kOverrun;
  uint64_t remaining = size_ - bytesRead_;
  while (remaining > 0 && stream.GetRemaining() >= kChildHeader) {
    const uint64_t start = stream.GetPosition();
    CMP4BaseAtom header(context_, 0);
    const int32_t headerStatus = header.Read(stream);
    if (headerStatus == kOverrun) return kOverrun;
    if (headerStatus != kOk) return kOk;
    if (header.GetSize() > remaining) return kOverrun;
    int32_t status = kOk;
    const uint32_t type = header.GetType();
    if (type == FourCC("enda")) {
      endian_.AdoptHeader(header);
      status = endian_.Read(stream);
    } else if (type == FourCC("frma")) {
      format_.AdoptHeader(header);
      status = format_.Read(stream);
    } else if (type == FourCC("esds")) {
      std::unique_ptr<CMP4ESDAtom> esds(new (std::nothrow) CMP4ESDAtom(context_));
      if (esds == nullptr) return kNoMemory;
      esds->SetHandlerType(FourCC("soun"));
      esds->AdoptHeader(header);
      status = esds->Read(stream);
      if (status >= 0) esds_ = std::move(esds);
    }
    if (status >= 0) status = SkipToChildEnd(stream, start, header.GetSize());
    if (status < 0) return status;
    remaining -= header.GetSize();
  }
  bytesRead_ = size_ - remaining;
  return kOk;
}

int32_t CWaveAtom::Write(CMP4BaseStream&) { return kUnhandledChild; }

}  // namespace mp4box
