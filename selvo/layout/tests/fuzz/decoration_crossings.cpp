// Collects an arbitrary outline (moves, lines, quadratic and cubic segments,
// closes, with 16-bit coordinates in font units) and cuts it with a
// horizontal line, checking that every crossing is a finite x within the
// line's reach and that no segment yields more crossings than its degree.
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "inline/glyph_path.hpp"

namespace {

class Reader {
 public:
  Reader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  bool done() const { return at_ >= size_; }
  std::uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
  float coordinate() {
    const auto high = static_cast<std::uint16_t>(byte() << 8);
    return static_cast<float>(static_cast<std::int16_t>(high | byte()));
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace selvo::layout::inline_;
  if (size > 4096) return 0;
  Reader in(data, size);
  const Abs y = Abs::raw(in.coordinate() / 8);
  Abs x0 = Abs::raw(in.coordinate());
  Abs x1 = Abs::raw(in.coordinate());
  if (x1 < x0) std::swap(x0, x1);
  BezPathBuilder builder(1000, Abs::raw(1000), Abs::zero());
  std::size_t most = 0;
  while (!in.done()) {
    switch (in.byte() % 5) {
      case 0: {
        const float x = in.coordinate();
        builder.move_to(x, in.coordinate());
        break;
      }
      case 1: {
        const float x = in.coordinate();
        builder.line_to(x, in.coordinate());
        most += 1;
        break;
      }
      case 2: {
        const float cx = in.coordinate();
        const float cy = in.coordinate();
        const float x = in.coordinate();
        builder.quad_to(cx, cy, x, in.coordinate());
        most += 3;
        break;
      }
      case 3: {
        const float c1x = in.coordinate();
        const float c1y = in.coordinate();
        const float c2x = in.coordinate();
        const float c2y = in.coordinate();
        const float x = in.coordinate();
        builder.curve_to(c1x, c1y, c2x, c2y, x, in.coordinate());
        most += 3;
        break;
      }
      default:
        builder.close();
        most += 1;
        break;
    }
  }
  std::vector<double> xs;
  horizontal_crossings(builder.path(), y, x0, x1, xs);
  if (xs.size() > most) __builtin_trap();
  for (double x : xs) {
    if (!(x >= x0.to_raw() && x <= x1.to_raw())) __builtin_trap();
  }
  return 0;
}
