#pragma once
// An image's ICC profile as given: the data source and the bytes loaded
// from it when the element or set rule was built.

#include "selvo/library/foundations/bytes.hpp"
#include "selvo/library/foundations/data_source.hpp"
#include "selvo/library/foundations/derived.hpp"

namespace selvo::library {

using IccProfile = Derived<DataSource, Bytes>;

// The bytes as they are; whether they hold a valid profile is the image
// encoder's concern.
template <>
struct Load<IccProfile> {
  using Source = DataSource;
  static DiagResult<IccProfile> load(Engine& engine, Spanned<Source> given);
};

}  // namespace selvo::library
