// Base of every header reader. A Parse ends in one of three states: valid, needs more data
// (the bytes end before the header does) or invalid (both flags clear).
#pragma once

namespace SPL {

enum class HeaderState { kValid, kNeedsMoreData, kInvalid };

class BaseHeader {
 public:
  virtual ~BaseHeader() = default;
  virtual void Reset() = 0;
  virtual bool IsValid() const = 0;
  virtual bool NeedsMoreData() const = 0;
};

class BaseHeaderSimple : public BaseHeader {
 public:
  void Reset() override {
    valid_ = false;
    needsMoreData_ = false;
  }
  bool IsValid() const override { return valid_; }
  bool NeedsMoreData() const override { return needsMoreData_; }

 protected:
  // Each returns the Parse result of its state.
  bool SetValid() {
    valid_ = true;
    needsMoreData_ = false;
    return true;
  }
  bool SetNeedsMoreData() {
    valid_ = false;
    needsMoreData_ = true;
    return false;
  }
  bool SetInvalid() {
    valid_ = false;
    needsMoreData_ = false;
    return false;
  }
  bool SetState(HeaderState state) {
    if (state == HeaderState::kValid) return SetValid();
    return state == HeaderState::kNeedsMoreData ? SetNeedsMoreData() : SetInvalid();
  }

 private:
  bool valid_ = false;
  bool needsMoreData_ = false;
};

}  // namespace SPL
