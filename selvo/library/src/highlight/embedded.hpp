/*
 * Declares the tables that describe the packed collection. Each entry pairs plain details with a
 * range in the packed data, so a lookup by name needs no inflating.
 */
#pragma once
// The packed built-in collection the build writes (tools/pack_grammars.py).
#include <cstddef>
#include <iterator>

#include "packed.hpp"
#include "selvo/library/highlight/highlight.hpp"

namespace selvo::library::highlight::embedded {

using library::PackedRange;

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
// The arrays have no size here, so their counts are declared separately.
extern const PackedSyntax kSyntaxes[];
extern const std::size_t kSyntaxCount;
extern const PackedFile kFiles[];
extern const std::size_t kFileCount;

}  // namespace selvo::library::highlight::embedded
