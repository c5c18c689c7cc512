// The predefined colour maps: names, order, sizes and their telling entries.

#include "selvo/library/visualize/color_maps.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace selvo::library {
namespace color_maps_test {

// Pins the table returned by color_maps() in two passes: by position for names, order and entry
// counts, then by name for chosen entries compared with their hexadecimal text. This helper serves
// the second pass. It scans the table in order and returns a reference to the matching element, so
// color_maps() has to hand out storage that outlives the call. An unknown name throws, which fails
// the test instead of comparing against some other map.
const ColorMap& map(std::string_view name) {
  for (const ColorMap& m : color_maps()) {
    if (m.name == name) return m;
  }
  throw std::runtime_error("no map " + std::string(name));
}

TEST(ColorMaps, NamesAndSizes) {
  const std::vector<std::pair<std::string_view, std::size_t>> expected = {
      {"turbo", 256}, {"cividis", 256}, {"rainbow", 256}, {"spectral", 11}, {"viridis", 9},
      {"inferno", 11}, {"magma", 11}, {"plasma", 11}, {"rocket", 256}, {"mako", 256},
      {"coolwarm", 256}, {"vlag", 256}, {"icefire", 256}, {"flare", 256}, {"crest", 256}};
  // Fatal, because the loop below indexes the table by positions of expected and would read past
  // the end of a shorter one.
  ASSERT_EQ(color_maps().size(), expected.size());
  std::size_t total = 0;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(color_maps()[i].name, expected[i].first);
    EXPECT_EQ(color_maps()[i].entries.size(), expected[i].second) << expected[i].first;
    total += color_maps()[i].entries.size();
    for (const ProcessColor& entry : color_maps()[i].entries) {
      EXPECT_EQ(entry.variant(), ColorVariant::Rgb);
      // Component 3 of an Rgb colour is its alpha, so each entry has to be fully opaque.
      EXPECT_EQ(entry[3], 1.0f);
    }
  }
  // Ten maps of 256, four of 11 and one of 9 give 2560 + 44 + 9 = 2613.
  EXPECT_EQ(total, 2613u);
}

TEST(ColorMaps, TellingEntries) {
  struct Row {
    const char* name;
    std::vector<std::pair<std::size_t, const char*>> entries;
  };
  // The indices take in both ends of each map and, for the long ones, the quarter points. Repeats
  // belong to the data: turbo ends in the same value three times, and rainbow closes on its first
  // colour.
  const std::vector<Row> rows = {
      {"turbo", {{0, "#23171b"}, {1, "#271a28"}, {64, "#26bde1"}, {128, "#96fa50"}, {192, "#ff801d"}, {253, "#900c00"}, {254, "#900c00"}, {255, "#900c00"}}},
      {"cividis", {{0, "#002051"}, {1, "#002153"}, {64, "#3d4d6e"}, {128, "#807c75"}, {192, "#bcaf71"}, {255, "#fdea45"}}},
      {"rainbow", {{0, "#7c4bbb"}, {1, "#7f4bbc"}, {16, "#ad47c0"}, {64, "#ff666a"}, {128, "#adf05a"}, {192, "#54cbc9"}, {240, "#6864da"}, {255, "#7c4bbb"}}},
      {"rocket", {{0, "#03051a"}, {1, "#04051a"}, {64, "#611f53"}, {128, "#cb1b4f"}, {192, "#f58860"}, {255, "#faebdd"}}},
      {"mako", {{0, "#0b0405"}, {1, "#0d0406"}, {64, "#3e356b"}, {128, "#357ba3"}, {192, "#4bc2ad"}, {255, "#def5e5"}}},
      {"coolwarm", {{0, "#3b4cc0"}, {1, "#3c4ec2"}, {64, "#8db0fe"}, {128, "#dddcdc"}, {192, "#f4987a"}, {255, "#b40426"}}},
      {"vlag", {{0, "#2369bd"}, {1, "#266abd"}, {64, "#9baecb"}, {128, "#faf5f4"}, {192, "#d39794"}, {255, "#a9373b"}}},
      {"icefire", {{0, "#bde7db"}, {1, "#bae5da"}, {64, "#4167c7"}, {128, "#1f1e1e"}, {192, "#b93540"}, {255, "#ffd4ac"}}},
      {"flare", {{0, "#edb081"}, {1, "#edaf80"}, {64, "#e5715e"}, {128, "#c14168"}, {192, "#863071"}, {255, "#4b2362"}}},
      {"crest", {{0, "#a5cd90"}, {1, "#a4cc90"}, {64, "#61aa90"}, {128, "#33858d"}, {192, "#1e5d86"}, {254, "#2c3172"}, {255, "#2c3172"}}},
      {"spectral", {{0, "#9e0142"}, {5, "#ffffbf"}, {10, "#5e4fa2"}}},
      {"viridis", {{0, "#440154"}, {8, "#fee825"}}},
      {"inferno", {{0, "#000004"}, {10, "#fcffa4"}}},
      {"magma", {{0, "#000004"}, {10, "#fcfdbf"}}},
      {"plasma", {{0, "#0d0887"}, {10, "#f0f921"}}},
  };
  for (const Row& row : rows) {
    for (auto [index, hex] : row.entries) {
      const ProcessColor& entry = map(row.name).entries[index];
      // The text form rounds each channel to a byte, so the exact component check below is the
      // stricter of the two.
      EXPECT_EQ(entry.to_hex(), hex) << row.name << " " << index;
      // Exactly what `rgb` builds from the hexadecimal text.
      EXPECT_EQ(entry.components(), ProcessColor::from_str(hex)->components()) << row.name;
    }
  }
}

}  // namespace color_maps_test
}  // namespace selvo::library
