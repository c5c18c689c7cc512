#pragma once
// Data the build packs into read-only data (tools/packing.py): items
// compressed one by one, inflated on demand.
#include <cstddef>
#include <string>

namespace selvo::library {

struct PackedRange {
  std::size_t offset;
  std::size_t size;      // compressed
  std::size_t raw_size;  // inflated
};

// The item at `range` of the packed bytes starting at `start`. A corrupt
// item is an internal fault naming `what`.
std::string inflate_packed(const unsigned char* start, const PackedRange& range, const char* what);

}  // namespace selvo::library
