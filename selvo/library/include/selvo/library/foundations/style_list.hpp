#pragma once
// The handle of a style list (`Styles`): one counted pointer to the entries,
// oldest first, shared until a holder changes them. This header only
// declares the handle, so that values can hold a list; the entries, their
// storage, the chain and the lookups are in styles.hpp.

#include <cstddef>
#include <span>

#include "selvo/utils/arc.hpp"

namespace selvo::library {

class StyleEntry;
class StyleStore;
struct Property;

class Styles final {
 public:
  // The empty list, which holds no storage.
  Styles() = default;
  Styles(const Styles& other);
  Styles(Styles&& other) noexcept;
  Styles& operator=(const Styles& other);
  Styles& operator=(Styles&& other) noexcept;
  ~Styles();

  // Defined in styles.hpp, where the entries are complete.
  inline std::size_t size() const;
  inline bool empty() const;
  inline std::span<const StyleEntry> entries() const;

  // The rest of the interface needs the entries; see styles.hpp.
  inline void set(Property property);
  void push(StyleEntry entry);
  void apply(Styles outer);
  void make_mut();
  std::span<StyleEntry> entries_mut();
  Styles liftable() &&;
  Styles outside() &&;
  // Whether both lists share one storage (identity, not equality).
  bool shares_with(const Styles& other) const { return same(store_, other.store_); }
  // The storage of the entries, which chains borrow; null for a list that
  // never held any.
  inline const StyleStore* store() const;

 private:
  utils::Arc<StyleStore> store_;
};

}  // namespace selvo::library
