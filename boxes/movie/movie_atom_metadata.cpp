// The movie's 'meta' box: built for Sony PCM files, read in either of its two forms.
#include <memory>
#include <new>
#include <vector>

#include "boxes/metadata/generic_meta_atom.h"
#include "boxes/metadata/meta_atom.h"
#include "boxes/movie/movie_atom.h"

namespace mp4box {
namespace {

// Reads a box of type T from `payload` under `header`; null when it does not read cleanly.
template <class T>
std::unique_ptr<T> ReadForm(const MP4TreeContext* context, const CMP4BaseAtom& header,
                            const std::vector<uint8_t>& payload) {
  // The payload is attached rather than read from the file, so a form that fails leaves the bytes
  // ready for the next one.
  std::unique_ptr<T> box(new (std::nothrow) T(context));
  CMP4BaseStream stream;
  if (!box || stream.AttachMemory(payload.data(), payload.size()) != kOk) return nullptr;
  // The header was consumed before the payload was copied, so the box gets it from here instead of
  // from the stream.
  box->AdoptHeader(header);
  return box->Read(stream) == kOk ? std::move(box) : nullptr;
}

}  // namespace

// Takes ownership of `meta`. An earlier 'meta' is destroyed and its place in the child order
// reused.
int32_t CMP4MovieAtom::PlaceMeta(CMP4BaseAtom* meta) {
  if (!meta) return kNoMemory;
  for (size_t i = 0; i < children_.size(); ++i) {
    if (children_[i]->GetType() == FourCC("meta")) {
      children_[i].reset(meta);
      return kOk;
    }
  }
  return AddChild(meta);
}

int32_t CMP4MovieAtom::AddMeta() {
  std::unique_ptr<CMetaAtom> meta(new (std::nothrow) CMetaAtom(context_));
  if (!meta) return kNoMemory;
  const int32_t status = meta->Init();
  return status < 0 ? status : PlaceMeta(meta.release());
}

int32_t CMP4MovieAtom::ReadMeta(const ChildSource& source) {
  const uint64_t length = source.header->GetSize() - source.header->GetHeaderSize();
  // Checked before the buffer is sized, so that a length beyond the stream causes no allocation.
  if (length > source.stream->GetRemaining()) return kOverrun;
  std::vector<uint8_t> payload;
  try {
    payload.resize(static_cast<size_t>(length));
  } catch (const std::bad_alloc&) {
    return kNoMemory;
  }
  const int32_t status = source.stream->ReadBytes(payload.data(), length);
  if (status != kOk) return status == kEndOfData ? kOverrun : status;
  // The plain form is tried only when the full one does not read cleanly.
  if (auto full = ReadForm<CGenericMetaAtom>(context_, *source.header, payload)) return PlaceMeta(full.release());
  if (auto plain = ReadForm<CMetaAtom>(context_, *source.header, payload)) return PlaceMeta(plain.release());
  // A box that fits neither form is dropped without failing the movie; the source stream is
  // already past it.
  return kOk;
}

}  // namespace mp4box
