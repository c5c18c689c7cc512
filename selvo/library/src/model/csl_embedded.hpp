#pragma once
// The packed built-in citation styles the build writes
// (tools/pack_csl_styles.py), one range per style in archive order.
#include "packed.hpp"

namespace selvo::library::csl_embedded {

const unsigned char* packed_start();
const unsigned char* packed_end();
extern const PackedRange kStyleRanges[];

}  // namespace selvo::library::csl_embedded
