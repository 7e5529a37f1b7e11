/*
 * Connects the C record's function pointers to a LibraryStream object. Each forwarder finds the
 * object through the state pointer, calls it and, where the call can change the buffer, copies the
 * new ReadyBytes into the record. Finish deletes the object and clears state, which later calls
 * see as a closed stream.
 */
#include "mux/streams/library_stream.h"

#include <new>

namespace {

LibraryStream* Impl(bufstream* bs) { return bs ? static_cast<LibraryStream*>(bs->state) : nullptr; }

// C callers read ready_bytes as a plain field, so it goes stale if an operation skips this.
void Refresh(bufstream* bs, const LibraryStream* impl) { bs->ready_bytes = impl->ReadyBytes(); }

uint8_t* Request(bufstream* bs, uint32_t n) {
  LibraryStream* impl = Impl(bs);
  if (!impl) return nullptr;
  uint8_t* p = impl->Request(n);
  Refresh(bs, impl);
  return p;
}

uint32_t Advance(bufstream* bs, uint32_t n) {
  LibraryStream* impl = Impl(bs);
  if (!impl) return 0;
  uint32_t done = impl->Advance(n);
  Refresh(bs, impl);
  return done;
}

uint32_t CopyBytes(bufstream* bs, uint8_t* p, uint32_t n) {
  LibraryStream* impl = Impl(bs);
  if (!impl) return 0;
  uint32_t done = impl->CopyBytes(p, n);
  Refresh(bs, impl);
  return done;
}

uint32_t Available(bufstream* bs) {
  LibraryStream* impl = Impl(bs);
  return impl ? impl->Available() : 0;
}

uint32_t AuxRequest(bufstream* bs, uint32_t offset, uint32_t id, void* p, uint32_t size) {
  LibraryStream* impl = Impl(bs);
  if (!impl) return kStreamFailure;
  uint32_t result = impl->AuxRequest(offset, id, p, size);
  Refresh(bs, impl);
  return result;
}

uint32_t StartNextFile(bufstream* bs) {
  LibraryStream* impl = Impl(bs);
  if (!impl) return kStreamFailure;
  uint32_t result = impl->StartNextFile();
  Refresh(bs, impl);
  return result;
}

// A second call finds no object and answers 0, which lets Destroy follow an explicit finish.
uint32_t Finish(bufstream* bs, int32_t abort) {
  LibraryStream* impl = Impl(bs);
  if (!impl) return 0;
  uint32_t result = impl->Finish(abort);
  delete impl;
  bs->state = nullptr;
  bs->ready_bytes = 0;
  return result;
}

// The result of Finish is dropped here; a caller who needs it has to call finish first.
void Destroy(bufstream* bs) {
  if (!bs) return;
  Finish(bs, 0);
  delete bs;
}

}  // namespace

bufstream* AttachLibraryStream(LibraryStream* impl, LibraryStreamSlots slots) {
  if (!impl) return nullptr;
  bufstream* bs = new (std::nothrow) bufstream{};
  if (!bs) {
    // Ownership passes even on failure, so the openers never delete impl themselves.
    delete impl;
    return nullptr;
  }
  bs->request = Request;
  bs->advance = Advance;
  bs->copybytes = CopyBytes;
  bs->available = Available;
  bs->aux_request = AuxRequest;
  bs->start_next_file = slots.start_next_file ? StartNextFile : nullptr;
  bs->finish = Finish;
  bs->destroy = Destroy;
  bs->reserved_u32_a = slots.reserved_u32_a;
  bs->state = impl;
  // Makes ready_bytes valid before the first operation.
  Refresh(bs, impl);
  return bs;
}
