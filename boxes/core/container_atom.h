// Containers: an owning, ordered child list (list order is write order) and the rules by which
// a container reads, sizes, writes and creates its children. Each concrete container gives its
// default child types and its dispatch from a child type to a factory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <vector>

#include "boxes/core/base_atom.h"

namespace mp4box {

class CMP4BaseContainerAtom {
 public:
  virtual ~CMP4BaseContainerAtom() = default;
  // First child of `type` in list order, or null.
  CMP4BaseAtom* FindChild(uint32_t type) const;
  // Appends `box` and takes ownership; kNullArgument for null, kNoMemory (box released).
  int32_t AddChild(CMP4BaseAtom* box);
  // Inserts right after the first child of `type`, at the end when there is none.
  int32_t InsertChildAfter(CMP4BaseAtom* box, uint32_t type);
  // Removes and deletes `box` when it is a child.
  void RemoveChild(const CMP4BaseAtom* box);
  size_t GetChildCount() const { return children_.size(); }
  CMP4BaseAtom* GetChild(size_t index) const { return children_[index].get(); }

 protected:
  int32_t InsertChildAt(size_t index, CMP4BaseAtom* box);
  std::vector<std::unique_ptr<CMP4BaseAtom>> children_;
};

// Where a child comes from while reading: its header, already read, and the stream.
struct ChildSource {
  const CMP4BaseAtom* header;
  CMP4BaseStream* stream;
};

class CMP4ContainerAtom : public CMP4BaseAtom, public CMP4BaseContainerAtom {
 public:
  using CMP4BaseAtom::CMP4BaseAtom;
  int32_t Read(CMP4BaseStream& stream) override;
  int32_t Write(CMP4BaseStream& stream) override;
  int32_t CalculateSize() override;
  // Creates the default children in order; stops at the first failure.
  int32_t Init() override;

  // Builds (source null) or reads a child of `type`; kUnhandledChild when this container does
  // not handle the type (a read then skips the child).
  virtual int32_t CreateChild(uint32_t type, const ChildSource* source);

 protected:
  static constexpr size_t kMaxDefaultChildren = 8;
  // The default child types in creation order; returns their count.
  virtual size_t GetDefaultChildTypes(uint32_t* types) const;

  // The common factory: builds a T with Init, or reads it from `source`; a box already in
  // `slot` is replaced. The status of the build or read, kNoMemory when allocation fails.
  template <class T>
  int32_t MakeChild(T** slot, const ChildSource* source) {
    T* box = new (std::nothrow) T(context_);
    if (box == nullptr) return kNoMemory;
    int32_t status = BuildOrRead(*box, source);
    if (status < 0) {
      delete box;
      return status;
    }
    if (slot != nullptr && *slot != nullptr) {
      RemoveChild(*slot);
      *slot = nullptr;
    }
    int32_t added = AddChild(box);
    if (added < 0) return added;
    if (slot != nullptr) *slot = box;
    return status;
  }
  static int32_t BuildOrRead(CMP4BaseAtom& box, const ChildSource* source);
  // Clears a typed slot when its child is about to be removed.
  template <class T>
  void DropChild(T** slot) {
    if (*slot != nullptr) RemoveChild(*slot);
    *slot = nullptr;
  }
};

}  // namespace mp4box
