/*
 * Puts a stream in front of another one, forwarding appends at once but holding back changes to
 * bytes already written. Over a named file, AuxRequest copies offset writes and the relocation
 * block into this object, and Finish reopens the file by name and applies them. Over a host stream
 * there is no name, so those requests are forwarded too and Finish has nothing to apply. The named
 * inner stream must be finished before Finish runs here.
 */
#include "mux/streams/box_output_stream.h"

#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "mux/streams/file_relocation.h"
#include "mux/streams/file_writer_stream.h"
#include "mux/streams/library_stream.h"
#include "mux/streams/positioned_file.h"

namespace {

// Names longer than this are not taken from the inner stream.
constexpr uint32_t kLongestFileName = 1u << 20;

// Owns a copy of the bytes, because the request's data pointer is not relied on after the call
// that brought it.
struct PendingWrite {
  uint64_t offset;
  std::unique_ptr<uint8_t[]> bytes;
  uint32_t size;
};

class BoxOutputStream final : public LibraryStream {
 public:
  BoxOutputStream(bufstream* inner, std::unique_ptr<char[]> file_name)
      : inner_(inner), file_name_(std::move(file_name)), ready_bytes_(inner->ready_bytes) {}

  // A slot the inner stream leaves null answers as a failure here: null, 0 or kStreamFailure,
  // depending on the operation.
  uint8_t* Request(uint32_t n) override { return Track(inner_->request ? inner_->request(inner_, n) : nullptr); }
  uint32_t Advance(uint32_t n) override { return Track(inner_->advance ? inner_->advance(inner_, n) : 0); }
  uint32_t CopyBytes(uint8_t* p, uint32_t n) override {
    return Track(inner_->copybytes ? inner_->copybytes(inner_, p, n) : 0);
  }
  uint32_t Available() override { return inner_->available ? inner_->available(inner_) : 0; }
  uint32_t StartNextFile() override {
    return Track(inner_->start_next_file ? inner_->start_next_file(inner_) : kStreamFailure);
  }
  uint32_t ReadyBytes() const override { return ready_bytes_; }

  uint32_t AuxRequest(uint32_t offset, uint32_t id, void* p, uint32_t size) override {
    if (file_name_ && id == BS_AUX_WRITE_AT) return KeepWrite(p, size) ? 0 : kStreamFailure;
    if (file_name_ && id == BS_AUX_RELOCATE) return KeepRelocation(p, size) ? 0 : kStreamFailure;
    return Track(inner_->aux_request ? inner_->aux_request(inner_, offset, id, p, size) : kStreamFailure);
  }

  uint32_t Finish(int32_t abort) override {
    bool ok = true;
    // An abort skips the kept writes but not the relocation. With nothing to apply, the file is
    // not opened at all and the answer is 0.
    if ((abort == 0 && !pending_.empty()) || has_relocation_) ok = ApplyToFile(abort == 0);
    // Cleared even after a failure, so a second finish applies nothing twice.
    pending_.clear();
    has_relocation_ = false;
    return ok ? 0 : 1;
  }

 private:
  // The inner stream's ready_bytes, taken after each forwarded operation: writes at offsets,
  // the relocation and finish never touch the inner stream, which may be gone by then.
  template <typename T>
  T Track(T result) {
    ready_bytes_ = inner_->ready_bytes;
    return result;
  }

  bool KeepWrite(const void* p, uint32_t size) {
    bs_write_at_request request;
    if (!p || size != sizeof request) return false;
    std::memcpy(&request, p, sizeof request);
    // The offset test rejects a range whose end would wrap past 64 bits, and is written as a
    // subtraction so that it cannot wrap itself.
    if ((!request.data && request.size > 0) || request.offset > UINT64_MAX - request.size) return false;
    // An empty write succeeds without being kept, so its offset is never compared with the file
    // size.
    if (request.size == 0) return true;
    PendingWrite write{request.offset, std::unique_ptr<uint8_t[]>(new (std::nothrow) uint8_t[request.size]),
                       request.size};
    if (!write.bytes) return false;
    std::memcpy(write.bytes.get(), request.data, request.size);
    // Running out of memory becomes a refusal, so the exception does not pass out through the
    // stream call.
    try {
      pending_.push_back(std::move(write));
    } catch (const std::bad_alloc&) {
      return false;
    }
    return true;
  }

  bool KeepRelocation(const void* p, uint32_t size) {
    if (!p || size != sizeof relocation_) return false;
    std::memcpy(&relocation_, p, sizeof relocation_);
    has_relocation_ = true;
    return true;
  }

  bool ApplyToFile(bool with_writes) {
    PositionedFile file;
    uint64_t file_size = 0;
    if (!file.Open(file_name_.get()) || !file.Size(&file_size)) return false;
    bool ok = true;
    if (with_writes) {
      for (const PendingWrite& write : pending_) {
        // The offset is tested first so that the subtraction cannot go below zero. In a file of
        // 100 bytes, 10 bytes at offset 90 fit and 11 do not.
        ok = write.offset <= file_size && write.size <= file_size - write.offset &&
             file.WriteAt(write.offset, write.bytes.get(), write.size);
        // Writes already made stay in the file; the remaining ones and the relocation are skipped.
        if (!ok) break;
      }
    }
    // Runs after the writes, whose offsets refer to the layout before any range has moved.
    if (ok && has_relocation_) ok = RelocateFileRanges(file, relocation_);
    // Close stands first so that it runs even after a failure, and its own failure counts as well.
    return file.Close() && ok;
  }

  // Not owned. Finish and the two kept requests over a named file do not touch it.
  bufstream* inner_;
  std::unique_ptr<char[]> file_name_;  // null over a host stream
  std::vector<PendingWrite> pending_;
  bool has_relocation_ = false;
  bs_relocation_block relocation_{};
  uint32_t ready_bytes_ = 0;
};

// The inner stream's file name, asked for with growing buffers; null when it has none.
std::unique_ptr<char[]> QueryFileName(bufstream* stream) {
  if (!stream->aux_request) return nullptr;
  // Tries 4096 bytes and doubles up to 1 MiB, nine attempts at most, as any non-zero answer is
  // treated as a buffer too small.
  for (uint32_t size = 4096; size <= kLongestFileName; size *= 2) {
    std::unique_ptr<char[]> name(new (std::nothrow) char[size]);
    if (!name) return nullptr;
    name[0] = '\0';
    if (stream->aux_request(stream, 0, kWriterAuxFileName, name.get(), size) == 0) {
      // Forces a terminator, so a name that fills the whole buffer still ends inside it.
      name[size - 1] = '\0';
      return name[0] != '\0' ? std::move(name) : nullptr;
    }
  }
  return nullptr;
}

bufstream* Wrap(bufstream* inner, std::unique_ptr<char[]> file_name) {
  return AttachLibraryStream(new (std::nothrow) BoxOutputStream(inner, std::move(file_name)),
                             LibraryStreamSlots{true, 0});
}

}  // namespace

bufstream* WrapOutputFile(bufstream* file_writer) {
  if (!file_writer) return nullptr;
  // The name is fetched now because the inner stream may be gone by the time the file is reopened.
  std::unique_ptr<char[]> name = QueryFileName(file_writer);
  return name ? Wrap(file_writer, std::move(name)) : nullptr;
}

// The null name is what makes AuxRequest forward every request to the host.
bufstream* WrapHostStream(bufstream* host_stream) { return host_stream ? Wrap(host_stream, nullptr) : nullptr; }
