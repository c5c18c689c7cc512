/*
 * Inflates one packed item into a string of its recorded size, and treats a zlib failure or a
 * differing length as an internal fault, not as a result.
 */
#include "packed.hpp"

#include <zlib.h>

#include "selvo/utils/fault.hpp"

namespace selvo::library {

std::string inflate_packed(const unsigned char* start, const PackedRange& range, const char* what) {
  std::string out(range.raw_size, '\0');
  uLongf size = static_cast<uLongf>(range.raw_size);
  const int status = uncompress(reinterpret_cast<Bytef*>(out.data()), &size, start + range.offset,
                                static_cast<uLong>(range.size));
  if (status != Z_OK || size != range.raw_size)
    utils::fault(std::string("the embedded ") + what + " is corrupt");
  return out;
}

}  // namespace selvo::library
