// A first-in first-out queue on one vector. Taking from the front only moves an index and
// the storage is reused, so a queue that fills and drains over and over stops allocating once
// it has reached its working size (a deque allocates and frees a block every few items).
// push_back throws std::bad_alloc as a vector does; references stay valid until the next
// push_back.
#pragma once

#include <cstddef>
#include <vector>

template <typename T>
class FrontQueue {
 public:
  bool empty() const { return head_ == items_.size(); }
  size_t size() const { return items_.size() - head_; }
  T& operator[](size_t i) { return items_[head_ + i]; }
  const T& operator[](size_t i) const { return items_[head_ + i]; }
  T& front() { return items_[head_]; }
  const T& front() const { return items_[head_]; }
  T& back() { return items_.back(); }
  const T& back() const { return items_.back(); }
  typename std::vector<T>::iterator begin() { return items_.begin() + static_cast<std::ptrdiff_t>(head_); }
  typename std::vector<T>::iterator end() { return items_.end(); }
  typename std::vector<T>::const_iterator begin() const {
    return items_.begin() + static_cast<std::ptrdiff_t>(head_);
  }
  typename std::vector<T>::const_iterator end() const { return items_.end(); }

  void push_back(const T& item) {
    // Full storage with taken items at its front: move the rest down instead of growing.
    if (head_ > 0 && items_.size() == items_.capacity()) {
      items_.erase(items_.begin(), items_.begin() + static_cast<std::ptrdiff_t>(head_));
      head_ = 0;
    }
    items_.push_back(item);
  }
  // Takes n items (at most all) from the front.
  void pop_front(size_t n = 1) {
    head_ += n < size() ? n : size();
    if (head_ == items_.size()) clear();
  }
  void clear() {
    items_.clear();
    head_ = 0;
  }

 private:
  std::vector<T> items_;
  size_t head_ = 0;
};
