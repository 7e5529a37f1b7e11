/*
 * Keeps the name, text and configuration pointers of a stream record in step with the buffers the
 * record itself owns. A call that replaces a buffer also resets the matching pointer in info_, and
 * for the configuration its size.
 */
#include "mux/engine/stream_record.h"

#include "mux/common/text_copy.h"
#include "mux/engine/status.h"

#include <cstring>
#include <new>

namespace mp4mux {
namespace {

// A copy of a NUL-terminated text; false when memory runs out.
// A copy of an optional text; false when memory runs out.
bool CopyOptionalText(const char* text, std::unique_ptr<char[]>& out) {
  out = text ? CopyText(text) : nullptr;
  return !text || out;
}

}  // namespace

StreamRecord::StreamRecord() { std::memset(&info_, 0, sizeof info_); }

int32_t StreamRecord::Assign(const mp4_stream_info& source) {
  std::unique_ptr<char[]> name;
  std::unique_ptr<char[]> text;
  // Both copies are made before a member changes, so running out of memory here leaves the record
  // as it was.
  if (!CopyOptionalText(source.name, name) || !CopyOptionalText(source.text, text)) return kEngineNoMemory;
  info_ = source;
  name_ = std::move(name);
  text_ = std::move(text);
  info_.name = name_.get();
  info_.text = text_.get();
  if (source.configuration) {
    return SetConfiguration(static_cast<const uint8_t*>(source.configuration), source.configuration_size);
  }
  SetConfigurationKind(source.configuration_size);
  return 0;
}

int32_t StreamRecord::SetConfiguration(const uint8_t* data, uint32_t size) {
  std::unique_ptr<uint8_t[]> copy;
  if (data && size != 0) {
    copy.reset(new (std::nothrow) uint8_t[size]);
    if (!copy) return kEngineNoMemory;
    std::memcpy(copy.get(), data, size);
  }
  // The old bytes go only now, so data may point into the configuration being replaced.
  configuration_ = std::move(copy);
  info_.configuration = configuration_.get();
  // Null data gives size 0 whatever was passed, so the size cannot pass for a kind code.
  info_.configuration_size = configuration_ ? size : 0;
  return 0;
}

void StreamRecord::SetConfigurationKind(uint32_t kind) {
  configuration_.reset();
  info_.configuration = nullptr;
  info_.configuration_size = kind;
}

}  // namespace mp4mux
