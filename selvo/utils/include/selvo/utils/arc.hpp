#pragma once
// An atomically reference-counted pointer with copy-on-write access, the
// sharing behind the engine's strings, arrays, dictionaries and tree nodes.
// One pointer wide: the count lives in the block beside the value.

#include <atomic>
#include <cstddef>
#include <new>
#include <type_traits>
#include <utility>

#include "selvo/utils/drop.hpp"

namespace selvo::utils {

template <class T>
class Arc final {
 public:
  Arc() = default;
  Arc(const Arc& other) noexcept : block_(other.block_) { retain(); }
  Arc(Arc&& other) noexcept : block_(std::exchange(other.block_, nullptr)) {}
  Arc& operator=(const Arc& other) noexcept {
    Arc(other).swap(*this);
    return *this;
  }
  Arc& operator=(Arc&& other) noexcept {
    Arc(std::move(other)).swap(*this);
    return *this;
  }
  ~Arc() { release(); }

  template <class... Args>
  static Arc make(Args&&... args) {
    Arc arc;
    arc.block_ = new Block{{1}, T(std::forward<Args>(args)...)};
    return arc;
  }

  explicit operator bool() const { return block_ != nullptr; }
  const T& operator*() const { return block_->value; }
  const T* operator->() const { return &block_->value; }
  const T* get() const { return block_ ? &block_->value : nullptr; }

  // True when no other Arc shares the value. The acquire load pairs with the
  // release of other owners' decrements, so their reads happen before our writes.
  bool is_unique() const {
    return block_ != nullptr && block_->refs.load(std::memory_order_acquire) == 1;
  }

  // Mutable access: copies the value first if anyone else shares it. An
  // empty Arc gets a default value (types without one must not be empty).
  T& make_mut()
    requires std::is_copy_constructible_v<T>
  {
    if (block_ == nullptr) {
      if constexpr (std::is_default_constructible_v<T>) *this = make();
    } else if (!is_unique()) {
      *this = make(block_->value);
    }
    return block_->value;
  }

  void reset() noexcept { Arc().swap(*this); }
  void swap(Arc& other) noexcept { std::swap(block_, other.block_); }

  // Whether both point at the same block (identity, not equality).
  friend bool same(const Arc& a, const Arc& b) { return a.block_ == b.block_; }

 private:
  struct Block {
    std::atomic<std::size_t> refs;
    T value;
  };

  void retain() const noexcept {
    if (block_) block_->refs.fetch_add(1, std::memory_order_relaxed);
  }
  // Inline for an empty handle, which most dropped lists of errors are.
  void release() noexcept {
    if (block_ != nullptr) release_block();
  }
  void release_block() noexcept {
    if (block_->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) {
      drop_later([](void* block, const void*) { delete static_cast<Block*>(block); }, block_);
    }
    block_ = nullptr;
  }

  Block* block_ = nullptr;
};

template <class T, class... Args>
Arc<T> make_arc(Args&&... args) {
  return Arc<T>::make(std::forward<Args>(args)...);
}

}  // namespace selvo::utils
