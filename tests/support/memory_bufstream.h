// A host-side bufstream in memory for tests, standing in for a host's own stream objects.
//
// Output mode (default constructor): copybytes and request/advance append to written();
// with apply_write_at on, BS_AUX_WRITE_AT requests are written into written() like a host
// that can write at offsets (the file then grows as needed).
// Input mode (constructed with bytes, or fed with AppendInput): request(n) serves n bytes at
// the read position when that many are there and n is within the piece limit, else null;
// advance consumes at most what is there; copybytes copies bytes out; BS_AUX_TOTAL_SIZE and
// BS_AUX_CONSUMED (size 8) are answered like a file.
//
// Every aux_request is recorded. Its answer is the one set for its id with SetAuxAnswer,
// else the built-in one above, else the default answer (0 unless set). finish and destroy
// are counted only; the test owns the object, which must outlive the library's use of it.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "mp4mux.h"

namespace testsupport {

class MemoryBufstream {
 public:
  struct AuxCall {
    uint32_t offset;
    uint32_t id;
    uint32_t size;
    std::vector<uint8_t> bytes;  // the size bytes the request's pointer led to (none for null)
    // For BS_AUX_WRITE_AT with size 20: the decoded request.
    uint64_t write_at_offset = 0;
    std::vector<uint8_t> write_at_data;
  };

  MemoryBufstream();
  explicit MemoryBufstream(std::vector<uint8_t> input);
  MemoryBufstream(const MemoryBufstream&) = delete;
  MemoryBufstream& operator=(const MemoryBufstream&) = delete;

  // The record to hand to the library; its state pointer leads back to this object.
  bufstream* stream() { return &record_; }
  static MemoryBufstream* From(bufstream* bs) { return static_cast<MemoryBufstream*>(bs->state); }

  // Output mode.
  const std::vector<uint8_t>& written() const { return written_; }
  void set_apply_write_at(bool on) { apply_write_at_ = on; }
  // copybytes then answers 0, setting errno to `error` when it is not 0 (a full disk: ENOSPC).
  void set_fail_copybytes(bool on, int error = 0) {
    fail_copybytes_ = on;
    fail_errno_ = error;
  }

  // Input mode.
  void AppendInput(const void* data, size_t n);
  void set_piece_limit(uint32_t n) { piece_limit_ = n; }
  // Answer of available(); by default the bytes there, within the piece limit (output: max).
  void set_available(uint32_t n);
  uint64_t consumed() const { return position_; }

  const std::vector<AuxCall>& aux_calls() const { return aux_calls_; }
  void SetAuxAnswer(uint32_t id, uint32_t answer) { answers_[id] = answer; }
  void set_default_aux_answer(uint32_t answer) { default_answer_ = answer; }

  int finish_calls() const { return finish_calls_; }
  int32_t last_abort() const { return last_abort_; }
  int destroy_calls() const { return destroy_calls_; }

 private:
  void Attach();
  uint32_t Remaining() const { return static_cast<uint32_t>(input_.size() - position_); }
  uint8_t* Request(uint32_t n);
  uint32_t Advance(uint32_t n);
  uint32_t CopyBytes(uint8_t* p, uint32_t n);
  uint32_t Available() const;
  uint32_t AuxRequest(uint32_t offset, uint32_t id, void* p, uint32_t size);
  uint32_t BuiltInAnswer(uint32_t id, void* p, uint32_t size);

  bufstream record_{};
  bool input_mode_;
  std::vector<uint8_t> input_;
  size_t position_ = 0;
  uint32_t piece_limit_ = UINT32_MAX;
  bool available_set_ = false;
  uint32_t available_ = 0;
  std::vector<uint8_t> written_;
  std::vector<uint8_t> room_;  // handed out by request() in output mode
  bool apply_write_at_ = false;
  bool fail_copybytes_ = false;
  int fail_errno_ = 0;
  std::vector<AuxCall> aux_calls_;
  std::map<uint32_t, uint32_t> answers_;
  uint32_t default_answer_ = 0;
  int finish_calls_ = 0;
  int32_t last_abort_ = 0;
  int destroy_calls_ = 0;
};

}  // namespace testsupport
