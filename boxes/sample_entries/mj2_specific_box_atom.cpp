/*
 * Holds an image header and a colour specification as owned child boxes, made with defaults or
 * read from the stream. Children gives both a fixed order, which sizing and writing follow, and
 * either may be absent.
 */
#include "boxes/sample_entries/mj2_specific_box_atom.h"

#include <new>

namespace mp4box {

namespace {

// The slot changes only on success; a child already there is then replaced.
template <class Child>
int32_t CreateDefault(const MP4TreeContext* context, std::unique_ptr<Child>* slot) {
  std::unique_ptr<Child> child(new (std::nothrow) Child(context));
  if (child == nullptr) return kNoMemory;
  *slot = std::move(child);
  return kOk;
}

}  // namespace

int32_t CMJ2SpecificBoxAtom::CreateImageHeader() { return CreateDefault(context_, &imageHeader_); }

int32_t CMJ2SpecificBoxAtom::CreateColourSpecification() { return CreateDefault(context_, &colourSpecification_); }

// The image header has to be index 0, because Read keeps nothing from a box that starts with
// another child.
CMP4BaseAtom* CMJ2SpecificBoxAtom::Children(int i) const {
  return i == 0 ? static_cast<CMP4BaseAtom*>(imageHeader_.get()) : colourSpecification_.get();
}

// The caller has already consumed the child's header, so it is handed over before the payload is
// read. A failed read leaves the slot as it was.
template <class Child>
int32_t CMJ2SpecificBoxAtom::ReadChild(CMP4BaseStream& stream, const CMP4BaseAtom& header,
                                       std::unique_ptr<Child>* slot) {
  std::unique_ptr<Child> child(new (std::nothrow) Child(context_));
  if (child == nullptr) return kNoMemory;
  child->AdoptHeader(header);
  const int32_t status = child->Read(stream);
  if (status < 0) return status;
  *slot = std::move(child);
  return kOk;
}

int32_t CMJ2SpecificBoxAtom::Read(CMP4BaseStream& stream) {
  BoxReader reader = Reader(stream);
  imageHeader_.reset();
  colourSpecification_.reset();
  bool first = true;
  while (reader.Ok() && reader.Left() > 0) {
    // Taken before the child's header, since the child's size counts from there.
    const uint64_t start = stream.GetPosition();
    CMP4BaseAtom header(context_, 0);
    int32_t status = ReadChildHeader(stream, reader.Left(), header);
    if (status != kOk) return status < 0 ? status : kOverrun;
    const uint32_t type = header.GetType();
    // Only the first child is tested; later ones of other types are skipped.
    if (first && type != FourCC("ihdr")) {
      // Not a JP2 header as a decoder reads it: nothing of it is kept.
      bytesRead_ += header.GetHeaderSize();
      break;
    }
    first = false;
    if (type == FourCC("ihdr")) {
      status = ReadChild(stream, header, &imageHeader_);
    } else if (type == FourCC("colr") && colourSpecification_ == nullptr) {
      status = ReadChild(stream, header, &colourSpecification_);
    }
    if (status >= 0) status = SkipToChildEnd(stream, start, header.GetSize());
    if (status < 0) return status;
    // Children read from the stream directly, so their bytes are added to this box's count here.
    bytesRead_ += header.GetSize();
  }
  return reader.Finish();
}

int32_t CMJ2SpecificBoxAtom::CalculateSize() {
  int32_t status = CMP4BaseAtom::CalculateSize();
  for (int i = 0; i < 2 && status >= 0; ++i) {
    CMP4BaseAtom* child = Children(i);
    if (child == nullptr) continue;
    // The child's size must be worked out before GetSize is added. With 8-byte headers, ihdr takes
    // 22 bytes and an enumerated colr 15.
    status = child->CalculateSize();
    if (status >= 0) status = AddToSize(child->GetSize());
  }
  return status;
}

int32_t CMJ2SpecificBoxAtom::Write(CMP4BaseStream& stream) {
  BoxWriter writer(stream, bytesWritten_, WriteHeader(stream));
  for (int i = 0; i < 2; ++i) {
    if (CMP4BaseAtom* child = Children(i)) writer.Box(*child);
  }
  return FinishWrite(writer);
}

}  // namespace mp4box
