#include "mux/streams/file_writer_stream.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "mux/common/text_copy.h"
#include "mux/streams/file_range_copy.h"
#include "mux/streams/library_stream.h"
#include "mux/streams/numbered_file_name.h"

namespace {

// The stream's own buffer gathers the writes, so the runtime's buffer would only add a copy.
FILE* OpenForWriting(const char* path) {
  FILE* file = std::fopen(path, "wb");
  if (file && std::setvbuf(file, nullptr, _IONBF, 0) != 0) {
    const int error = errno;
    std::fclose(file);
    errno = error;
    return nullptr;
  }
  return file;
}

// Pieces of this size and above (a sample, mostly) are written from where they lie: copying
// them into the buffer would cost more than the extra write.
constexpr uint32_t kStraightPiece = 8192;

class FileWriterStream final : public LibraryStream {
 public:
  FileWriterStream(FILE* file, std::unique_ptr<uint8_t[]> buffer, uint32_t size,
                   std::unique_ptr<char[]> first_name, FileCalls& calls)
      : file_(file), buffer_(std::move(buffer)), size_(size), first_name_(std::move(first_name)), copier_(calls) {}
  ~FileWriterStream() override {
    if (file_) std::fclose(file_);
  }

  // Without a file (the next numbered one could not be opened) nothing is taken.
  uint8_t* Request(uint32_t n) override {
    if (!file_ || n > size_) return nullptr;
    if (n > size_ - fill_ && !FlushBuffer()) return nullptr;
    return buffer_.get() + fill_;
  }

  uint32_t Advance(uint32_t n) override {
    uint32_t step = n < size_ - fill_ ? n : size_ - fill_;
    fill_ += step;
    total_ += step;
    return step;
  }

  uint32_t CopyBytes(uint8_t* p, uint32_t n) override {
    if (!file_ || (!p && n > 0)) return 0;
    const bool straight = n >= std::min(size_, kStraightPiece);
    if (straight || n > size_ - fill_) {
      if (!FlushBuffer()) return 0;
      if (straight) {
        if (!WriteOut(p, n)) return 0;
        total_ += n;
        return n;
      }
    }
    if (n > 0) std::memcpy(buffer_.get() + fill_, p, n);
    fill_ += n;
    total_ += n;
    return n;
  }

  uint32_t Available() override { return size_; }

  uint32_t StartNextFile() override {
    if (counter_ == UINT32_MAX) return kStreamFailure;
    std::unique_ptr<char[]> name = NumberedFileName(first_name_.get(), counter_ + 1);
    if (!name) return kStreamFailure;
    bool completed = CloseCurrentFile();
    file_ = OpenForWriting(name.get());
    if (!file_) {
      Failed();
      return kStreamFailure;
    }
    current_name_ = std::move(name);
    ++counter_;
    total_ = 0;
    return completed ? 0 : kStreamFailure;
  }

  uint32_t AuxRequest(uint32_t, uint32_t id, void* p, uint32_t size) override {
    switch (id) {
      case kWriterAuxFlush:
        return file_ && std::fflush(file_) == 0 ? 0 : kStreamFailure;
      case kWriterAuxNextFile:
        return StartNextFile();
      case BS_AUX_CONSUMED:
        return Answer(&total_, sizeof total_, p, size);
      case kWriterAuxFileCounter:
        return Answer(&counter_, sizeof counter_, p, size);
      case kWriterAuxAppendFileRange:
        return AppendFileRange(p, size);
      case kWriterAuxFileName: {
        const char* name = Name();
        size_t length = std::strlen(name);
        if (!p || size <= length) return kStreamFailure;
        std::memcpy(p, name, length + 1);
        return 0;
      }
      default:
        return kStreamFailure;
    }
  }

  // A failure leaves errno at the reason of the first one.
  uint32_t Finish(int32_t) override {
    if (CloseCurrentFile() && !failed_) return 0;
    errno = error_;
    return 1;
  }

  uint32_t ReadyBytes() const override { return size_ - fill_; }

 private:
  static uint32_t Answer(const void* value, uint32_t value_size, void* p, uint32_t size) {
    if (!p || size != value_size) return kStreamFailure;
    std::memcpy(p, value, value_size);
    return 0;
  }

  const char* Name() const { return current_name_ ? current_name_.get() : first_name_.get(); }

  // Once the buffered bytes are out, the descriptor's position is the end of what was given,
  // and the kernel appends the range there.
  uint32_t AppendFileRange(void* p, uint32_t size) {
    if (!p || size != sizeof(WriterFileRange)) return kStreamFailure;
    auto* range = static_cast<WriterFileRange*>(p);
    if (!file_ || !FlushBuffer() || std::fflush(file_) != 0) {
      Failed();
      range->result = FileRangeCopy::kFailed;
      return kStreamFailure;
    }
    uint64_t copied = 0;
    range->result = copier_.Copy(range->fd, range->offset, fileno(file_), range->size, &copied);
    total_ += copied;
    if (range->result == FileRangeCopy::kCopied) return 0;
    // A source that ended early leaves no reason in errno.
    if (range->result == FileRangeCopy::kSourceEnded) errno = EIO;
    if (range->result != FileRangeCopy::kUnavailable) Failed();
    return kStreamFailure;
  }

  bool WriteOut(const uint8_t* p, size_t n) {
    if (!file_ || std::fwrite(p, 1, n, file_) != n) {
      Failed();
      return false;
    }
    return true;
  }

  // Remembers that a write, close or open failed, and the first failure's errno.
  void Failed() {
    if (!failed_) error_ = errno;
    failed_ = true;
  }

  // The buffer is empty afterwards in any case; a failed write is remembered for finish.
  bool FlushBuffer() {
    bool ok = fill_ == 0 || WriteOut(buffer_.get(), fill_);
    fill_ = 0;
    return ok;
  }

  bool CloseCurrentFile() {
    bool ok = FlushBuffer();
    if (file_ && std::fclose(file_) != 0) ok = false;
    file_ = nullptr;
    if (!ok) Failed();
    return ok;
  }

  FILE* file_;
  std::unique_ptr<uint8_t[]> buffer_;
  uint32_t size_;
  uint32_t fill_ = 0;
  uint64_t total_ = 0;   // bytes given to the current file
  uint32_t counter_ = 0; // number of the current file; 0 for the first
  bool failed_ = false;  // a write or close failed since the stream was opened
  int error_ = 0;        // errno of the first failure
  std::unique_ptr<char[]> first_name_;
  std::unique_ptr<char[]> current_name_;  // set once numbered files begin
  FileRangeCopier copier_;
};

}  // namespace

bufstream* OpenFileWriter(const char* path, uint32_t buffer_size, FileCalls& calls) {
  if (!path || buffer_size == 0) return OpenFailure(EINVAL);
  std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[buffer_size]);
  std::unique_ptr<char[]> name = mp4mux::CopyText(path);
  if (!buffer || !name) return OpenFailure(ENOMEM);
  FILE* file = OpenForWriting(path);
  if (!file) return nullptr;
  auto* impl = new (std::nothrow) FileWriterStream(file, std::move(buffer), buffer_size, std::move(name), calls);
  if (!impl) {
    std::fclose(file);
    return OpenFailure(ENOMEM);
  }
  bufstream* stream = AttachLibraryStream(impl, LibraryStreamSlots{true, 1});
  return stream ? stream : OpenFailure(ENOMEM);
}
