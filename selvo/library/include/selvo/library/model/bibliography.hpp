#pragma once
// Loaded bibliographies: the entries of one or several bibliography files
// (the YAML bibliography format or BibLaTeX), by citation key in the order
// the files list them, shared and never changed. Decoding is memoised on the
// loaded sources, so a document evaluated again decodes each distinct set of
// files once.

#include <cstddef>
#include <memory>
#include <span>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "selvo/library/csl/entry.hpp"
#include "selvo/library/diag.hpp"
#include "selvo/library/foundations/data_source.hpp"
#include "selvo/library/foundations/derived.hpp"
#include "selvo/library/foundations/label.hpp"
#include "selvo/utils/hash.hpp"

namespace selvo::library {

class Bibliography final {
 public:
  // The bibliography's sources as the element keeps them: what the user
  // passed and what was decoded from it.
  using Field = Derived<OneOrMultiple<DataSource>, Bibliography>;

  // Memoised process-wide on the sources (kind, file, span and the hash of
  // the data), failures included.
  static DiagResult<Bibliography> decode(std::span<const Loaded> sources);
  // The bibliography of no sources: no entries, one shared instance.
  Bibliography();

  // The hash of the sources it was decoded from; stands for the entries.
  utils::Hash128 hash() const { return shared_->hash; }
  std::size_t size() const { return shared_->entries.size(); }
  bool empty() const { return shared_->entries.empty(); }
  // Null when the key is not in the bibliography.
  const csl::Entry* find(Label key) const;
  bool contains(Label key) const { return find(key) != nullptr; }
  // In insertion order: the order of the sources, then of each file.
  std::span<const csl::Entry> entries() const { return shared_->entries; }

  friend bool operator==(const Bibliography& a, const Bibliography& b) {
    return a.shared_ == b.shared_ || a.shared_->hash == b.shared_->hash;
  }
  friend void hash_into(utils::StableHasher& hasher, const Bibliography& bibliography) {
    hash_into(hasher, bibliography.shared_->hash);
  }

  // The internal parts, for tests and for `decode`'s memo.
  friend struct BibliographyAccess;

 private:
  struct Shared;
  explicit Bibliography(std::shared_ptr<const Shared> shared) : shared_(std::move(shared)) {}

  struct Shared {
    utils::Hash128 hash = 0;
    std::vector<csl::Entry> entries;
    // The position in `entries` by the label's interned id.
    std::unordered_map<std::uint64_t, std::size_t> index;
  };
  std::shared_ptr<const Shared> shared_;
};

// One source's entries in order: the UTF-8 check, then the format by the
// file's extension (".yaml", ".yml", ".bib", in any case) or, for bytes,
// guessed by trying both readers.
DiagResult<std::vector<csl::Entry>> decode_library(const Loaded& source);

// Loads the sources through the world, then decodes them.
template <>
struct Load<Bibliography::Field> {
  using Source = OneOrMultiple<DataSource>;
  static DiagResult<Bibliography::Field> load(Engine& engine, Spanned<Source> given);
};

}  // namespace selvo::library
