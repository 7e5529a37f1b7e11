/*
 * Serves a file through one buffer in which the bytes from pos_ up to end_ are read but not yet
 * consumed. Request refills that window and Advance consumes from it, while CopyBytes drains it
 * and then reads past it into the caller's memory. Both reading paths go through source_, so
 * swapping holds across them. OpenFileReader gathers buffer and file, gives both to the stream
 * object and wraps that in the C record.
 */
#include "mux/streams/file_reader_stream.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "mux/streams/library_stream.h"
#include "mux/streams/swapping_file_source.h"

namespace {

class FileReaderStream final : public LibraryStream {
 public:
  FileReaderStream(FILE* file, std::unique_ptr<uint8_t[]> buffer, uint32_t size, bool sized, uint64_t file_size)
      : file_(file), source_(file), buffer_(std::move(buffer)), size_(size), sized_(sized), file_size_(file_size) {}
  // Finish clears file_, so this closes only a stream that was never finished, such as one whose
  // record could not be allocated.
  ~FileReaderStream() override {
    if (file_) std::fclose(file_);
  }

  // Bytes buffered but not yet consumed are delivered swapped as well.
  void EnableSwap() { source_.EnableSwap(buffer_.get() + pos_, end_ - pos_); }

  // With size_ 8, pos_ 6, end_ 8 and n 4, only 2 bytes remain behind pos_, so the 2 unread bytes
  // move to the front and up to 6 are read after them. The pointer holds until a later call moves
  // or refills the buffer.
  uint8_t* Request(uint32_t n) override {
    if (n > size_) return nullptr;
    if (n <= end_ - pos_) return buffer_.get() + pos_;
    if (pos_ == end_) {
      pos_ = end_ = 0;
    } else if (n > size_ - pos_) {
      std::memmove(buffer_.get(), buffer_.get() + pos_, end_ - pos_);
      end_ -= pos_;
      pos_ = 0;
    }
    // Asks for all the free room, not just n. When the file ends short of n the answer is null,
    // but the bytes read stay buffered for a smaller request.
    end_ += static_cast<uint32_t>(source_.Read(buffer_.get() + end_, size_ - end_));
    return n <= end_ - pos_ ? buffer_.get() + pos_ : nullptr;
  }

  uint32_t Advance(uint32_t n) override {
    uint32_t step = n < end_ - pos_ ? n : end_ - pos_;
    pos_ += step;
    consumed_ += step;
    return step;
  }

  uint32_t CopyBytes(uint8_t* p, uint32_t n) override {
    if (!p) return 0;
    uint32_t buffered = end_ - pos_;
    if (n <= buffered) {
      std::memcpy(p, buffer_.get() + pos_, n);
      pos_ += n;
      consumed_ += n;
      return n;
    }
    // Buffered bytes come first in file order: with 3 buffered and n 10, 3 are copied and up to 7
    // are read to p + 3.
    std::memcpy(p, buffer_.get() + pos_, buffered);
    pos_ = end_ = 0;
    uint32_t delivered = buffered + static_cast<uint32_t>(source_.Read(p + buffered, n - buffered));
    consumed_ += delivered;
    return delivered;
  }

  uint32_t Available() override { return size_; }

  uint32_t AuxRequest(uint32_t, uint32_t id, void* p, uint32_t size) override {
    switch (id) {
      case BS_AUX_CONSUMED:
        return AnswerU64(consumed_, p, size);
      case BS_AUX_TOTAL_SIZE:
        return sized_ ? AnswerU64(file_size_, p, size) : kStreamFailure;
      case kReaderAuxSwap:
        EnableSwap();
        return 0;
      default:
        return kStreamFailure;
    }
  }

  uint32_t Finish(int32_t) override {
    // The record's finish deletes the object right after this call, so file_ is still open here.
    int closed = std::fclose(file_);
    file_ = nullptr;
    return closed == 0 ? 0 : 1;
  }

  uint32_t ReadyBytes() const override { return end_ - pos_; }

 private:
  static uint32_t AnswerU64(uint64_t value, void* p, uint32_t size) {
    if (!p || size != sizeof(uint64_t)) return kStreamFailure;
    std::memcpy(p, &value, sizeof value);
    return 0;
  }

  FILE* file_;
  SwappingFileSource source_;
  std::unique_ptr<uint8_t[]> buffer_;
  // pos_ <= end_ <= size_ holds throughout, which keeps the unsigned differences from wrapping.
  uint32_t size_;
  uint32_t pos_ = 0;  // first unconsumed byte of the buffer
  uint32_t end_ = 0;  // end of the valid bytes in the buffer
  uint64_t consumed_ = 0;
  bool sized_;  // a regular file: its size is known; a pipe, FIFO or device has none to tell
  uint64_t file_size_;
};

}  // namespace

bufstream* OpenFileReader(const char* path, uint32_t buffer_size, bool swap) {
  if (!path || buffer_size == 0) return OpenFailure(EINVAL);
  std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[buffer_size]);
  if (!buffer) return OpenFailure(ENOMEM);
  FILE* file = std::fopen(path, "rb");
  if (!file) return nullptr;
  // Zeroed so that after a failed fstat the mode is no directory and the error below comes from
  // errno.
  struct stat st {};
  // A directory opens like a file but reads nothing, which would pass for an empty input.
  // The stream's own buffer serves every read, so the runtime's buffer would only add a copy.
  if (fstat(fileno(file), &st) != 0 || S_ISDIR(st.st_mode) || std::setvbuf(file, nullptr, _IONBF, 0) != 0) {
    // Taken before fclose, which may change errno.
    const int error = S_ISDIR(st.st_mode) ? EISDIR : errno;
    std::fclose(file);
    return OpenFailure(error);
  }
  auto* impl = new (std::nothrow) FileReaderStream(file, std::move(buffer), buffer_size, S_ISREG(st.st_mode),
                                                   static_cast<uint64_t>(st.st_size));
  if (!impl) {
    std::fclose(file);
    return OpenFailure(ENOMEM);
  }
  // Nothing is buffered yet, so this only sets the mode for the first read.
  if (swap) impl->EnableSwap();
  // Takes over impl even when it fails; deleting impl then closes the file, so no cleanup follows.
  bufstream* stream = AttachLibraryStream(impl, LibraryStreamSlots{false, 0});
  return stream ? stream : OpenFailure(ENOMEM);
}
