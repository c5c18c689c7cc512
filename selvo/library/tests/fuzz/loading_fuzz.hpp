#pragma once
// What every data-reader fuzz target does with a value that was read: each
// encoder must take it, and the CBOR and JSON forms must read back.

#include <cstdlib>
#include <string>

#include "selvo/library/loading/loading.hpp"

namespace loading_fuzz {

using selvo::library::Kind;
using selvo::library::Value;
namespace loading = selvo::library::loading;

inline void exercise(const Value& value) {
  // Values deeper than a reader's limit cannot read back.
  const bool shallow = value.depth() < loading::kJsonMaxDepth;
  auto cbor = loading::encode_cbor(value);
  if (!cbor || (shallow && !loading::read_cbor(std::string(cbor->begin(), cbor->end())))) std::abort();
  for (bool pretty : {true, false}) {
    auto json = loading::encode_json(value, pretty);
    if (!json) std::abort();
    if (shallow && !loading::read_json(*json)) std::abort();
  }
  if (!loading::encode_yaml(value)) std::abort();
  if (value.is(Kind::Dict)) (void)loading::encode_toml(value.as_dict(), true);
}

}  // namespace loading_fuzz
