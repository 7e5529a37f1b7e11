// Base of the sync scanners: walks a caller's byte window from one sync word (start code,
// marker, frame sync) to the next and resumes where the last search stopped.
#pragma once

#include <cstdint>

namespace SPL {

class BaseParserSimple {
 public:
  struct Rest {
    const uint8_t* p;
    uint32_t n;
  };

  explicit BaseParserSimple(uint32_t syncLength) : syncLength_(syncLength) {}
  virtual ~BaseParserSimple() = default;

  // Attaches a window; the search starts at its first byte.
  void SetData(const uint8_t* data, uint32_t size);
  void Clear();
  // The next sync at or after the offset, or null. A sync is only tested where SyncLength()
  // bytes remain, so the last SyncLength() - 1 bytes are kept for the next window (GetRest).
  const uint8_t* FindNextSync();
  uint32_t GetOffset() const { return offset_; }
  uint32_t Remaining() const { return size_ - offset_; }
  // Bytes from the current sync word's first byte to the window end, else Remaining().
  uint32_t RemainingFromSync() const { return Remaining() + (syncFound_ ? syncLength_ : 0); }
  // From the current sync word's first byte (or the offset), moves forward by min(n, rest)
  // bytes; n <= 0 only returns to the sync word. Returns the rest before moving.
  int32_t Skip(int32_t n);
  Rest GetRest() const;
  uint32_t SyncLength() const { return syncLength_; }

  // The format's sync test; SyncLength() bytes are readable at p.
  virtual bool IsSync(const uint8_t* p) const = 0;

 protected:
  // First p in [from, last] with IsSync(p), or null; SyncLength() bytes are readable at last.
  virtual const uint8_t* Search(const uint8_t* from, const uint8_t* last) const = 0;

 private:
  const uint8_t* data_ = nullptr;
  uint32_t size_ = 0;
  uint32_t offset_ = 0;
  const uint32_t syncLength_;
  bool syncFound_ = false;
};

}  // namespace SPL
