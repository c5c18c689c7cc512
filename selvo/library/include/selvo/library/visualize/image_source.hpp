#pragma once
// The source of an image as given (a path or bytes) with the data loaded
// from it when the element was built, so that decoding never reads files.

#include "selvo/library/foundations/data_source.hpp"
#include "selvo/library/foundations/derived.hpp"

namespace selvo::library {

// The origin (span and file) and then the bytes, exactly.
inline bool operator==(const DataOrigin& a, const DataOrigin& b) { return a.span == b.span && a.file == b.file; }
inline bool operator==(const Loaded& a, const Loaded& b) { return a.source == b.source && a.data == b.data; }
inline void hash_into(utils::StableHasher& hasher, const Loaded& loaded) {
  hash_into(hasher, loaded.source.span);
  utils::hash_into(hasher, loaded.source.file);
  utils::hash_into(hasher, loaded.data.hash());
}

using ImageSource = Derived<DataSource, Loaded>;

template <>
struct Load<ImageSource> {
  using Source = DataSource;
  static DiagResult<ImageSource> load(Engine& engine, Spanned<Source> given);
};

}  // namespace selvo::library
