/*
 * Keeps a box's children in an owning ordered list and runs each box operation over them. Building
 * and reading both go through CreateChild, where a null source means build with defaults and a
 * non-null one means parse from the stream. Sizing and writing then walk the same list in order,
 * so a child's position decides its place in the output.
 */
#include "boxes/core/container_atom.h"

namespace mp4box {

CMP4BaseAtom* CMP4BaseContainerAtom::FindChild(uint32_t type) const {
  for (const auto& child : children_) {
    if (child->GetType() == type) return child.get();
  }
  return nullptr;
}

int32_t CMP4BaseContainerAtom::InsertChildAt(size_t index, CMP4BaseAtom* box) {
  if (box == nullptr) return kNullArgument;
  // Ownership is taken before the insert can throw, so a failed call has already deleted the box
  // and the caller must not touch it again.
  std::unique_ptr<CMP4BaseAtom> owned(box);
  try {
    children_.insert(children_.begin() + static_cast<std::ptrdiff_t>(index), std::move(owned));
  } catch (const std::bad_alloc&) {
    return kNoMemory;
  }
  return kOk;
}

int32_t CMP4BaseContainerAtom::AddChild(CMP4BaseAtom* box) { return InsertChildAt(children_.size(), box); }

int32_t CMP4BaseContainerAtom::InsertChildAfter(CMP4BaseAtom* box, uint32_t type) {
  size_t index = children_.size();
  for (size_t i = 0; i < children_.size(); ++i) {
    if (children_[i]->GetType() == type) {
      // For children A, B, A and type A the index becomes 1, directly after the first A.
      index = i + 1;
      break;
    }
  }
  return InsertChildAt(index, box);
}

void CMP4BaseContainerAtom::RemoveChild(const CMP4BaseAtom* box) {
  for (auto it = children_.begin(); it != children_.end(); ++it) {
    if (it->get() == box) {
      children_.erase(it);
      return;
    }
  }
}

int32_t CMP4ContainerAtom::BuildOrRead(CMP4BaseAtom& box, const ChildSource* source) {
  if (source == nullptr) return box.Init();
  box.AdoptHeader(*source->header);
  return box.Read(*source->stream);
}

int32_t CMP4ContainerAtom::CreateChild(uint32_t, const ChildSource*) { return kUnhandledChild; }

size_t CMP4ContainerAtom::GetDefaultChildTypes(uint32_t*) const { return 0; }

int32_t CMP4ContainerAtom::Init() {
  uint32_t types[kMaxDefaultChildren];
  const size_t count = GetDefaultChildTypes(types);
  for (size_t i = 0; i < count; ++i) {
    // Here kUnhandledChild is a failure, unlike in Read: each default type must be one that
    // CreateChild handles.
    int32_t status = CreateChild(types[i], nullptr);
    if (status < 0) return status;
  }
  return kOk;
}

int32_t CMP4ContainerAtom::Read(CMP4BaseStream& stream) {
  int32_t status = kOk;
  while (bytesRead_ < size_) {
    CMP4BaseAtom header(context_, 0);
    // Taken before the header is read, because the child's size is counted from its first header
    // byte.
    const uint64_t start = stream.GetPosition();
    status = ReadChildHeader(stream, size_ - bytesRead_, header);
    if (status != kOk) return status;
    const ChildSource source{&header, &stream};
    status = CreateChild(header.GetType(), &source);
    if (status == kUnhandledChild) status = kOk;  // skipped below
    if (status < 0 || status == kEndOfData) return status;
    // Moves to the child's declared end however much its reader consumed, so skipped or partly
    // read children leave the next header in place.
    int32_t aligned = SkipToChildEnd(stream, start, header.GetSize());
    if (aligned != kOk) return aligned;
    bytesRead_ += header.GetSize();
  }
  return status;
}

int32_t CMP4ContainerAtom::CalculateSize() {
  int32_t status = CMP4BaseAtom::CalculateSize();
  for (const auto& child : children_) {
    if (status < 0) return status;
    status = child->CalculateSize();
    if (status >= 0) {
      int32_t added = AddToSize(child->GetSize());
      if (added < 0) return added;
    }
  }
  return status;
}

int32_t CMP4ContainerAtom::Write(CMP4BaseStream& stream) {
  BoxWriter writer(stream, bytesWritten_, WriteHeader(stream));
  for (const auto& child : children_) writer.Box(*child);
  return FinishWrite(writer);
}

}  // namespace mp4box
