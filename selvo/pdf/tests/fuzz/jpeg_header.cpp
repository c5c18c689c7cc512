// Reading the header of any bytes as a JPEG file must end in its size or an
// error text: never a crash or a read past the data.
#include <cstddef>
#include <cstdint>

#include "selvo/pdf/resources.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto info = selvo::pdf::read_jpeg_header({data, size});
  if (info && (info->width == 0 || info->height == 0)) __builtin_trap();
  return 0;
}
