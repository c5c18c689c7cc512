#pragma once
// A reference-counted array with copy on write: copies share one buffer until
// one of them is changed, which first takes a private copy. The empty array
// allocates nothing.

#include <compare>
#include <cstddef>
#include <initializer_list>
#include <span>
#include <utility>
#include <vector>

#include "selvo/utils/arc.hpp"
#include "selvo/utils/hash.hpp"

namespace selvo::utils {

template <class T>
class SharedVec final {
 public:
  using value_type = T;
  using const_iterator = typename std::vector<T>::const_iterator;
  using iterator = const_iterator;

  SharedVec() = default;
  SharedVec(std::initializer_list<T> items) : SharedVec(std::vector<T>(items)) {}
  explicit SharedVec(std::vector<T> items) {
    if (!items.empty()) items_ = make_arc<std::vector<T>>(std::move(items));
  }

  std::size_t size() const { return items_ ? items_->size() : 0; }
  bool empty() const { return size() == 0; }
  const T& operator[](std::size_t index) const { return (*items_)[index]; }
  const T* get(std::size_t index) const {
    return index < size() ? &(*items_)[index] : nullptr;
  }
  const T& front() const { return items_->front(); }
  const T& back() const { return items_->back(); }
  const T* data() const { return items_ ? items_->data() : nullptr; }
  std::span<const T> span() const { return {data(), size()}; }
  const std::vector<T>& vector() const { return items_ ? *items_ : empty_vector(); }
  const_iterator begin() const { return vector().begin(); }
  const_iterator end() const { return vector().end(); }

  // The items for changing in place; copies them first if they are shared.
  std::vector<T>& make_mut() { return items_.make_mut(); }
  T& at_mut(std::size_t index) { return make_mut()[index]; }

  void push_back(T item) { make_mut().push_back(std::move(item)); }
  template <class... Args>
  T& emplace_back(Args&&... args) {
    return make_mut().emplace_back(std::forward<Args>(args)...);
  }
  void pop_back() { make_mut().pop_back(); }
  void insert(std::size_t index, T item) {
    auto& items = make_mut();
    items.insert(items.begin() + static_cast<std::ptrdiff_t>(index), std::move(item));
  }
  void erase(std::size_t index) {
    auto& items = make_mut();
    items.erase(items.begin() + static_cast<std::ptrdiff_t>(index));
  }
  void reserve(std::size_t capacity) { make_mut().reserve(capacity); }
  void clear() { items_.reset(); }

  // Whether this holder alone has the (non-empty) buffer, so that changing
  // it in place copies nothing.
  bool is_unique() const { return items_.is_unique(); }

  // Whether both share one buffer (identity, not equality).
  bool shares_with(const SharedVec& other) const { return same(items_, other.items_); }

  friend bool operator==(const SharedVec& a, const SharedVec& b)
    requires std::equality_comparable<T>
  {
    return same(a.items_, b.items_) || a.vector() == b.vector();
  }

  friend void hash_into(StableHasher& hasher, const SharedVec& items) {
    hash_into(hasher, items.span());
  }

 private:
  static const std::vector<T>& empty_vector() {
    static const std::vector<T> kEmpty;
    return kEmpty;
  }

  Arc<std::vector<T>> items_;
};

}  // namespace selvo::utils
