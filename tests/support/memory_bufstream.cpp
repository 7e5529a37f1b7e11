/*
 * Implements a stream in memory behind a record of function pointers, each of which finds its
 * object through the record's state pointer. One flag chooses the direction: output collects bytes
 * in written_, input serves them from input_ and moves position_. Calls that consume or append
 * input also refresh ready_bytes, so the record agrees with what is left. Auxiliary requests are
 * logged first and answered afterwards.
 */
#include "support/memory_bufstream.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace testsupport {

MemoryBufstream::MemoryBufstream() : input_mode_(false) { Attach(); }

MemoryBufstream::MemoryBufstream(std::vector<uint8_t> input) : input_mode_(true), input_(std::move(input)) {
  Attach();
}

void MemoryBufstream::Attach() {
  record_.state = this;
  record_.request = [](bufstream* bs, uint32_t n) { return From(bs)->Request(n); };
  record_.advance = [](bufstream* bs, uint32_t n) { return From(bs)->Advance(n); };
  record_.copybytes = [](bufstream* bs, uint8_t* p, uint32_t n) { return From(bs)->CopyBytes(p, n); };
  record_.available = [](bufstream* bs) { return From(bs)->Available(); };
  record_.aux_request = [](bufstream* bs, uint32_t offset, uint32_t id, void* p, uint32_t size) {
    return From(bs)->AuxRequest(offset, id, p, size);
  };
  record_.finish = [](bufstream* bs, int32_t abort) {
    From(bs)->finish_calls_++;
    From(bs)->last_abort_ = abort;
    return 0u;
  };
  record_.destroy = [](bufstream* bs) { From(bs)->destroy_calls_++; };
  record_.ready_bytes = input_mode_ ? Remaining() : 0;
}

void MemoryBufstream::AppendInput(const void* data, size_t n) {
  input_mode_ = true;
  const auto* bytes = static_cast<const uint8_t*>(data);
  // Growing input_ may move its storage, which invalidates pointers that Request handed out
  // earlier.
  input_.insert(input_.end(), bytes, bytes + n);
  record_.ready_bytes = Remaining();
}

void MemoryBufstream::set_available(uint32_t n) {
  available_set_ = true;
  available_ = n;
}

uint8_t* MemoryBufstream::Request(uint32_t n) {
  if (!input_mode_) {
    room_.resize(n);
    return room_.data();
  }
  if (n > piece_limit_ || n > Remaining()) return nullptr;
  return input_.data() + position_;
}

uint32_t MemoryBufstream::Advance(uint32_t n) {
  if (!input_mode_) {
    // Bytes beyond step are dropped with the room. After Request(16), Advance(10) keeps the first
    // 10, and another Advance without a new Request adds none.
    uint32_t step = std::min<uint32_t>(n, static_cast<uint32_t>(room_.size()));
    written_.insert(written_.end(), room_.begin(), room_.begin() + step);
    room_.clear();
    return step;
  }
  uint32_t step = std::min(n, Remaining());
  position_ += step;
  record_.ready_bytes = Remaining();
  return step;
}

uint32_t MemoryBufstream::CopyBytes(uint8_t* p, uint32_t n) {
  if (!input_mode_) {
    if (fail_copybytes_ && fail_errno_ != 0) errno = fail_errno_;
    if (fail_copybytes_ || (!p && n > 0)) return 0;
    written_.insert(written_.end(), p, p + n);
    return n;
  }
  if (!p) return 0;
  // Near the end of the input the copy is short rather than refused; the piece limit does not
  // apply here.
  uint32_t step = std::min(n, Remaining());
  std::memcpy(p, input_.data() + position_, step);
  position_ += step;
  record_.ready_bytes = Remaining();
  return step;
}

uint32_t MemoryBufstream::Available() const {
  if (available_set_) return available_;
  return input_mode_ ? std::min(piece_limit_, Remaining()) : UINT32_MAX;
}

uint32_t MemoryBufstream::AuxRequest(uint32_t offset, uint32_t id, void* p, uint32_t size) {
  AuxCall call{offset, id, size, {}, 0, {}};
  if (p) call.bytes.assign(static_cast<uint8_t*>(p), static_cast<uint8_t*>(p) + size);
  if (id == BS_AUX_WRITE_AT && p && size == sizeof(bs_write_at_request)) {
    bs_write_at_request request;
    std::memcpy(&request, p, sizeof request);
    call.write_at_offset = request.offset;
    if (request.data) call.write_at_data.assign(request.data, request.data + request.size);
  }
  // Logged before answering, because BuiltInAnswer reads the decoded write back from the last
  // entry.
  aux_calls_.push_back(call);
  auto scripted = answers_.find(id);
  // A scripted answer skips the built-in one, so no size is filled in and no write is applied.
  if (scripted != answers_.end()) return scripted->second;
  return BuiltInAnswer(id, p, size);
}

uint32_t MemoryBufstream::BuiltInAnswer(uint32_t id, void* p, uint32_t size) {
  if (input_mode_ && (id == BS_AUX_TOTAL_SIZE || id == BS_AUX_CONSUMED) && p && size == 8) {
    uint64_t value = id == BS_AUX_TOTAL_SIZE ? input_.size() : position_;
    std::memcpy(p, &value, sizeof value);
    return 0;
  }
  if (!input_mode_ && apply_write_at_ && id == BS_AUX_WRITE_AT && !aux_calls_.empty()) {
    const AuxCall& call = aux_calls_.back();
    // Writing past the end fills the gap with zeros: with 10 bytes written, 8 bytes at offset 12
    // give end 20, and bytes 10 and 11 become 0.
    size_t end = call.write_at_offset + call.write_at_data.size();
    if (written_.size() < end) written_.resize(end);
    std::copy(call.write_at_data.begin(), call.write_at_data.end(), written_.begin() + call.write_at_offset);
    return 0;
  }
  return default_answer_;
}

}  // namespace testsupport
