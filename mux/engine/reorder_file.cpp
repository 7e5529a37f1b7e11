#include "mux/engine/reorder_file.h"

#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

#include "mux/common/failure_report.h"
#include "mux/common/text_copy.h"
#include "mux/engine/status.h"

namespace mp4mux {
namespace {

constexpr uint32_t kReplacementCharacter = 0xFFFD;

bool IsHighSurrogate(uint32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(uint32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// Appends the UTF-8 form of one code point; returns the new end.
char* PutUtf8(char* out, uint32_t c) {
  if (c < 0x80) {
    *out++ = static_cast<char>(c);
  } else if (c < 0x800) {
    *out++ = static_cast<char>(0xC0 | (c >> 6));
    *out++ = static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    *out++ = static_cast<char>(0xE0 | (c >> 12));
    *out++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    *out++ = static_cast<char>(0x80 | (c & 0x3F));
  } else {
    *out++ = static_cast<char>(0xF0 | (c >> 18));
    *out++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    *out++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    *out++ = static_cast<char>(0x80 | (c & 0x3F));
  }
  return out;
}

int32_t ReportReorderFailure(mp4mux_printf_fn err_printf, const char* directory, const char* what) {
  if (err_printf) {
    ReportFailure(err_printf, {"temporary directory", directory}, "%s: %s", what, DescribeSystemError(errno).text);
  }
  return kReorderFileFailure;
}

}  // namespace

std::unique_ptr<char[]> Utf16ToUtf8(const uint16_t* text) {
  if (!text) return nullptr;
  size_t units = 0;
  while (text[units] != 0) ++units;
  // Three bytes per unit cover every form (a surrogate pair gives four bytes for two units).
  std::unique_ptr<char[]> out(new (std::nothrow) char[3 * units + 1]);
  if (!out) return nullptr;
  char* end = out.get();
  for (size_t i = 0; i < units; ++i) {
    uint32_t c = text[i];
    if (IsHighSurrogate(c) && i + 1 < units && IsLowSurrogate(text[i + 1])) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00u);
    } else if (IsHighSurrogate(c) || IsLowSurrogate(c)) {
      c = kReplacementCharacter;
    }
    end = PutUtf8(end, c);
  }
  *end = '\0';
  return out;
}

CReorderFile* CReorderFile::Create(const uint16_t* directory, int32_t* status, mp4mux_printf_fn err_printf,
                                   FileCalls& calls) {
  *status = kEngineNoMemory;
  std::unique_ptr<char[]> utf8 = Utf16ToUtf8(directory);
  if (directory && !utf8) return nullptr;
  // Kept to name the directory when the file fails later.
  std::unique_ptr<char[]> chosen = CopyText(utf8 && utf8[0] ? utf8.get() : DefaultTempDirectory());
  if (!chosen) return nullptr;
  bool outOfMemory = false;
  std::unique_ptr<TempFile> file(TempFile::Create(chosen.get(), &outOfMemory));
  if (!file) {
    if (!outOfMemory) *status = ReportReorderFailure(err_printf, chosen.get(), "cannot create a file");
    return nullptr;
  }
  CReorderFile* reorder = new (std::nothrow) CReorderFile(file.get(), std::move(chosen), err_printf, calls);
  if (!reorder) return nullptr;
  file.release();
  *status = 0;
  return reorder;
}

int32_t CReorderFile::Failed(const char* what) const {
  return ReportReorderFailure(err_printf_, directory_.get(), what);
}

int CReorderFile::Descriptor() const { return fileno(file_->file()); }

int32_t CReorderFile::Append(SampleBlock block, uint32_t size) {
  if (size == 0) return 0;
  appended_ += size;  // counted first: a failed write may still have left bytes behind
  pieces_[held_count_] = {block.get(), size};
  held_[held_count_++] = std::move(block);
  held_bytes_ += size;
  if (held_bytes_ < kReorderWriteSize && held_count_ < kMostBlocksPerWrite) return 0;
  return Flush();
}

int32_t CReorderFile::Flush() {
  int32_t status = 0;
  for (int first = 0; first < held_count_;) {
    const ssize_t n = calls_.WriteAt(Descriptor(), pieces_ + first, held_count_ - first,
                                     static_cast<off_t>(written_));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = ENOSPC;  // nothing taken: no room left
      status = Failed("cannot write");
      break;
    }
    written_ += static_cast<uint64_t>(n);
    // Step over the blocks written whole; a block written in part keeps its rest.
    for (auto left = static_cast<size_t>(n); left > 0 && first < held_count_;) {
      iovec& piece = pieces_[first];
      const size_t step = left < piece.iov_len ? left : piece.iov_len;
      piece.iov_base = static_cast<uint8_t*>(piece.iov_base) + step;
      piece.iov_len -= step;
      left -= step;
      if (piece.iov_len == 0) ++first;
    }
  }
  ReleaseHeld();
  return status;
}

// The blocks go back to their pool; their pieces are not looked at again.
void CReorderFile::ReleaseHeld() {
  for (int i = 0; i < held_count_; ++i) {
    held_[i].reset();
    pieces_[i] = {};
  }
  held_count_ = 0;
  held_bytes_ = 0;
}

int32_t CReorderFile::Read(uint8_t* destination, uint32_t max, uint32_t* got) {
  *got = 0;
  if (Flush() < 0) return kReorderFileFailure;
  while (*got < max) {
    const ssize_t n = pread(Descriptor(), destination + *got, max - *got, static_cast<off_t>(read_offset_));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Failed("cannot read");
    if (n == 0) break;
    *got += static_cast<uint32_t>(n);
    read_offset_ += static_cast<uint64_t>(n);
  }
  return 0;
}

int32_t CReorderFile::CopyTo(IFileRangeSink& sink, uint64_t size, FileRangeCopy* outcome) {
  if (Flush() < 0) return kReorderFileFailure;
  *outcome = sink.AppendFromFile(Descriptor(), read_offset_, size);
  if (*outcome == FileRangeCopy::kCopied) read_offset_ += size;
  return 0;
}

int32_t CReorderFile::Truncate() {
  ReleaseHeld();
  // Truncating a file makes some file systems (ext4) flush it to disk when it is closed, so
  // a file that holds nothing yet is left alone.
  if (appended_ == 0) return 0;
  appended_ = 0;
  written_ = 0;
  read_offset_ = 0;
  return ftruncate(Descriptor(), 0) == 0 ? 0 : Failed("cannot empty the file");
}

}  // namespace mp4mux
