// Base of the stream detectors: the detection result and an owned copy of the bytes that
// describe the stream (for H.264 its parameter sets).
#pragma once

#include <cstdint>

namespace SPL {

class BaseStreamDetector {
 public:
  BaseStreamDetector() = default;
  virtual ~BaseStreamDetector();
  // The copy is owned: detectors are neither copied nor assigned.
  BaseStreamDetector(const BaseStreamDetector&) = delete;
  BaseStreamDetector& operator=(const BaseStreamDetector&) = delete;

  virtual uint32_t GetResult() const { return result_; }
  virtual void Reset();
  // Replaces the copy by n bytes from p (zeros when p is null). On allocation failure the
  // detector keeps no copy and false is returned.
  virtual bool SetData(const uint8_t* p, uint32_t n);

  const uint8_t* GetData() const { return copy_; }
  uint32_t GetDataSize() const { return copySize_; }

 protected:
  void SetResult(uint32_t result) { result_ = result; }

 private:
  void FreeCopy();

  uint8_t* copy_ = nullptr;
  uint32_t copySize_ = 0;
  uint32_t result_ = 0;
};

}  // namespace SPL
