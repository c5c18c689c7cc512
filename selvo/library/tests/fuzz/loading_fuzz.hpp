#pragma once
// What every data-reader fuzz target does with a value that was read: each
// encoder must take it, and the CBOR and JSON forms must read back.

#include <cstdio>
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
  if (!cbor) std::abort();
  if (shallow) {
    auto back = loading::read_cbor(std::string(cbor->begin(), cbor->end()));
    if (!back) {
      std::fprintf(stderr, "%s\n", back.error().message.str().c_str());
      std::abort();
    }
  }
  for (bool pretty : {true, false}) {
    auto json = loading::encode_json(value, pretty);
    if (!json) std::abort();
    if (shallow && !loading::read_json(*json)) std::abort();
  }
  if (!loading::encode_yaml(value)) std::abort();
  if (value.is(Kind::Dict)) (void)loading::encode_toml(value.as_dict(), true);
}

}  // namespace loading_fuzz
