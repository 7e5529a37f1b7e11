#include "mux/engine/reorder_file.h"

#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

#include "mux/common/failure_report.h"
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

std::unique_ptr<char[]> CopyText(const char* text) {
  const size_t size = std::strlen(text) + 1;
  std::unique_ptr<char[]> copy(new (std::nothrow) char[size]);
  if (copy) std::memcpy(copy.get(), text, size);
  return copy;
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

CReorderFile* CReorderFile::Create(const uint16_t* directory, int32_t* status, mp4mux_printf_fn err_printf) {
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
  CReorderFile* reorder = new (std::nothrow) CReorderFile(file.get(), std::move(chosen), err_printf);
  if (!reorder) return nullptr;
  file.release();
  *status = 0;
  return reorder;
}

int32_t CReorderFile::Failed(const char* what) const {
  return ReportReorderFailure(err_printf_, directory_.get(), what);
}

int32_t CReorderFile::Append(const uint8_t* data, uint64_t size) {
  FILE* f = file_->file();
  if (reading_) {
    if (fseeko(f, 0, SEEK_END) != 0) return Failed("cannot write");
    reading_ = false;
  }
  written_ += size;  // counted first: a failed write may still have left bytes behind
  if (size != 0 && std::fwrite(data, 1, size, f) != size) return Failed("cannot write");
  return 0;
}

int32_t CReorderFile::Read(uint8_t* destination, uint32_t max, uint32_t* got) {
  FILE* f = file_->file();
  *got = 0;
  if (!reading_) {
    // Written bytes still buffered reach the file here, so a full disk may show now.
    if (std::fflush(f) != 0) return Failed("cannot write");
    if (fseeko(f, 0, SEEK_SET) != 0) return Failed("cannot read");
    reading_ = true;
  }
  const size_t n = std::fread(destination, 1, max, f);
  if (n < max && std::ferror(f)) return Failed("cannot read");
  *got = static_cast<uint32_t>(n);
  return 0;
}

int32_t CReorderFile::Truncate() {
  // Truncating a file makes some file systems (ext4) flush it to disk when it is closed, so
  // a file that holds nothing yet is left alone.
  if (written_ == 0) return 0;
  FILE* f = file_->file();
  if (std::fflush(f) != 0 || ftruncate(fileno(f), 0) != 0 || fseeko(f, 0, SEEK_SET) != 0) {
    return Failed("cannot empty the file");
  }
  reading_ = false;
  written_ = 0;
  return 0;
}

}  // namespace mp4mux
