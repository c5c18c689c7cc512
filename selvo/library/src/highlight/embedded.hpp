#pragma once
// The packed built-in collection the build writes (tools/pack_grammars.py).
#include <cstddef>
#include <iterator>

#include "selvo/library/highlight/highlight.hpp"

namespace selvo::library::highlight::embedded {

struct PackedRange {
  std::size_t offset;
  std::size_t size;      // compressed
  std::size_t raw_size;  // inflated
};

struct PackedSyntax {
  SyntaxSource::Format format;
  const char* name;
  const char* scope;
  const char* extensions;  // space-separated
  PackedRange range;
};

struct PackedFile {
  const char* name;
  PackedRange range;
};

const unsigned char* packed_start();
const unsigned char* packed_end();
extern const PackedSyntax kSyntaxes[];
extern const std::size_t kSyntaxCount;
extern const PackedFile kFiles[];
extern const std::size_t kFileCount;

}  // namespace selvo::library::highlight::embedded
