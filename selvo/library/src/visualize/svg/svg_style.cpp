// Lengths and colours as SVG and CSS write them.

#include "visualize/svg/svg_style.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <utility>

#include "visualize/svg/svg_internal.hpp"

namespace selvo::library::visualize::svg {

namespace {

// ASCII keywords such as units and function names compare without regard to case here. Unequal
// lengths fail at once, which also keeps the index into b within bounds.
bool svg_iequal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // The cast to unsigned char is needed because std::tolower is undefined for negative values,
    // which a plain char holding a non-ASCII byte can have.
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

// Returns a view into the caller's characters, not a copy, so the result must not outlive them.
// Text made only of whitespace comes back empty.
std::string_view svg_trim(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  return text;
}

// The CSS colour keywords, sorted by name.
constexpr std::array<std::pair<std::string_view, std::uint32_t>, 148> kNamedColors = {{
    {"aliceblue", 0xf0f8ff}, {"antiquewhite", 0xfaebd7}, {"aqua", 0x00ffff}, {"aquamarine", 0x7fffd4},
    {"azure", 0xf0ffff}, {"beige", 0xf5f5dc}, {"bisque", 0xffe4c4}, {"black", 0x000000},
    {"blanchedalmond", 0xffebcd}, {"blue", 0x0000ff}, {"blueviolet", 0x8a2be2}, {"brown", 0xa52a2a},
    {"burlywood", 0xdeb887}, {"cadetblue", 0x5f9ea0}, {"chartreuse", 0x7fff00}, {"chocolate", 0xd2691e},
    {"coral", 0xff7f50}, {"cornflowerblue", 0x6495ed}, {"cornsilk", 0xfff8dc}, {"crimson", 0xdc143c},
    {"cyan", 0x00ffff}, {"darkblue", 0x00008b}, {"darkcyan", 0x008b8b}, {"darkgoldenrod", 0xb8860b},
    {"darkgray", 0xa9a9a9}, {"darkgreen", 0x006400}, {"darkgrey", 0xa9a9a9}, {"darkkhaki", 0xbdb76b},
    {"darkmagenta", 0x8b008b}, {"darkolivegreen", 0x556b2f}, {"darkorange", 0xff8c00}, {"darkorchid", 0x9932cc},
    {"darkred", 0x8b0000}, {"darksalmon", 0xe9967a}, {"darkseagreen", 0x8fbc8f}, {"darkslateblue", 0x483d8b},
    {"darkslategray", 0x2f4f4f}, {"darkslategrey", 0x2f4f4f}, {"darkturquoise", 0x00ced1}, {"darkviolet", 0x9400d3},
    {"deeppink", 0xff1493}, {"deepskyblue", 0x00bfff}, {"dimgray", 0x696969}, {"dimgrey", 0x696969},
    {"dodgerblue", 0x1e90ff}, {"firebrick", 0xb22222}, {"floralwhite", 0xfffaf0}, {"forestgreen", 0x228b22},
    {"fuchsia", 0xff00ff}, {"gainsboro", 0xdcdcdc}, {"ghostwhite", 0xf8f8ff}, {"gold", 0xffd700},
    {"goldenrod", 0xdaa520}, {"gray", 0x808080}, {"green", 0x008000}, {"greenyellow", 0xadff2f},
    {"grey", 0x808080}, {"honeydew", 0xf0fff0}, {"hotpink", 0xff69b4}, {"indianred", 0xcd5c5c},
    {"indigo", 0x4b0082}, {"ivory", 0xfffff0}, {"khaki", 0xf0e68c}, {"lavender", 0xe6e6fa},
    {"lavenderblush", 0xfff0f5}, {"lawngreen", 0x7cfc00}, {"lemonchiffon", 0xfffacd}, {"lightblue", 0xadd8e6},
    {"lightcoral", 0xf08080}, {"lightcyan", 0xe0ffff}, {"lightgoldenrodyellow", 0xfafad2}, {"lightgray", 0xd3d3d3},
    {"lightgreen", 0x90ee90}, {"lightgrey", 0xd3d3d3}, {"lightpink", 0xffb6c1}, {"lightsalmon", 0xffa07a},
    {"lightseagreen", 0x20b2aa}, {"lightskyblue", 0x87cefa}, {"lightslategray", 0x778899}, {"lightslategrey", 0x778899},
    {"lightsteelblue", 0xb0c4de}, {"lightyellow", 0xffffe0}, {"lime", 0x00ff00}, {"limegreen", 0x32cd32},
    {"linen", 0xfaf0e6}, {"magenta", 0xff00ff}, {"maroon", 0x800000}, {"mediumaquamarine", 0x66cdaa},
    {"mediumblue", 0x0000cd}, {"mediumorchid", 0xba55d3}, {"mediumpurple", 0x9370db}, {"mediumseagreen", 0x3cb371},
    {"mediumslateblue", 0x7b68ee}, {"mediumspringgreen", 0x00fa9a}, {"mediumturquoise", 0x48d1cc},
    {"mediumvioletred", 0xc71585}, {"midnightblue", 0x191970}, {"mintcream", 0xf5fffa}, {"mistyrose", 0xffe4e1},
    {"moccasin", 0xffe4b5}, {"navajowhite", 0xffdead}, {"navy", 0x000080}, {"oldlace", 0xfdf5e6},
    {"olive", 0x808000}, {"olivedrab", 0x6b8e23}, {"orange", 0xffa500}, {"orangered", 0xff4500},
    {"orchid", 0xda70d6}, {"palegoldenrod", 0xeee8aa}, {"palegreen", 0x98fb98}, {"paleturquoise", 0xafeeee},
    {"palevioletred", 0xdb7093}, {"papayawhip", 0xffefd5}, {"peachpuff", 0xffdab9}, {"peru", 0xcd853f},
    {"pink", 0xffc0cb}, {"plum", 0xdda0dd}, {"powderblue", 0xb0e0e6}, {"purple", 0x800080},
    {"rebeccapurple", 0x663399}, {"red", 0xff0000}, {"rosybrown", 0xbc8f8f}, {"royalblue", 0x4169e1},
    {"saddlebrown", 0x8b4513}, {"salmon", 0xfa8072}, {"sandybrown", 0xf4a460}, {"seagreen", 0x2e8b57},
    {"seashell", 0xfff5ee}, {"sienna", 0xa0522d}, {"silver", 0xc0c0c0}, {"skyblue", 0x87ceeb},
    {"slateblue", 0x6a5acd}, {"slategray", 0x708090}, {"slategrey", 0x708090}, {"snow", 0xfffafa},
    {"springgreen", 0x00ff7f}, {"steelblue", 0x4682b4}, {"tan", 0xd2b48c}, {"teal", 0x008080},
    {"thistle", 0xd8bfd8}, {"tomato", 0xff6347}, {"turquoise", 0x40e0d0}, {"violet", 0xee82ee},
    {"wheat", 0xf5deb3}, {"white", 0xffffff}, {"whitesmoke", 0xf5f5f5}, {"yellow", 0xffff00},
    {"yellowgreen", 0x9acd32},
}};

// Takes 0xRRGGBB and scales each byte to 0..1, so 0xff8c00 becomes 1.0, about 0.549 and 0. Bits
// above the lowest 24 are ignored.
Rgb rgb_from_hex(std::uint32_t value) {
  return {static_cast<float>((value >> 16) & 0xff) / 255.0f, static_cast<float>((value >> 8) & 0xff) / 255.0f,
          static_cast<float>(value & 0xff) / 255.0f};
}

// Gives 0 to 15 for a digit in either case and -1 for anything else, so callers must test the sign
// before converting to unsigned.
int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

// Splits the text into a number and whatever follows it, then picks the unit from the remainder.
// Relative units keep their number and unit, since resolving them needs context this function
// doesn't have; absolute units are folded into Px.
std::optional<SvgLength> parse_svg_length(std::string_view text) {
  text = svg_trim(text);
  SvgCursor cursor(text);
  auto number = cursor.number();
  if (!number) return std::nullopt;
  const std::string_view unit = svg_trim(cursor.rest());
  double v = *number;
  using Unit = SvgLength::Unit;
  // A bare number stays distinct from an explicit px, so later code can still tell the two apart.
  if (unit.empty()) return SvgLength{v, Unit::None};
  if (unit == "%") return SvgLength{v, Unit::Percent};
  if (svg_iequal(unit, "px")) return SvgLength{v, Unit::Px};
  if (svg_iequal(unit, "em")) return SvgLength{v, Unit::Em};
  if (svg_iequal(unit, "ex")) return SvgLength{v, Unit::Ex};
  // Absolute units rest on 96 px to the inch and 72 pt to the inch, so 12pt gives 12 * 4 / 3 = 16
  // px, and 2.54cm gives 96 px.
  if (svg_iequal(unit, "pt")) return SvgLength{v * 4.0 / 3.0, Unit::Px};
  if (svg_iequal(unit, "pc")) return SvgLength{v * 16.0, Unit::Px};
  if (svg_iequal(unit, "in")) return SvgLength{v * 96.0, Unit::Px};
  if (svg_iequal(unit, "cm")) return SvgLength{v * 96.0 / 2.54, Unit::Px};
  if (svg_iequal(unit, "mm")) return SvgLength{v * 96.0 / 25.4, Unit::Px};
  // An unknown unit or trailing text rejects the whole length rather than falling back to the bare
  // number.
  return std::nullopt;
}

// Tries three forms in turn: a hash with hex digits, rgb() or rgba(), then a keyword. A hash or a
// closed function that fails to parse returns nothing at once and never reaches the keyword
// lookup.
std::optional<Rgb> parse_svg_color(std::string_view text) {
  text = svg_trim(text);
  // Must come before front() and back() below, which are undefined on an empty view.
  if (text.empty()) return std::nullopt;
  if (text.front() == '#') {
    const std::string_view hex = text.substr(1);
    std::uint32_t digits[8];
    // This length check also bounds the loop that follows, which writes at most eight entries into
    // digits.
    if (hex.size() != 3 && hex.size() != 4 && hex.size() != 6 && hex.size() != 8) return std::nullopt;
    for (std::size_t i = 0; i < hex.size(); ++i) {
      const int d = hex_digit(hex[i]);
      if (d < 0) return std::nullopt;
      digits[i] = static_cast<std::uint32_t>(d);
    }
    // Alpha digits (4 and 8 digit forms) are dropped: opacity is separate.
    if (hex.size() <= 4) {
      // Multiplying by 17 repeats a hex digit: #f80 gives 15 * 17 = 0xff, 8 * 17 = 0x88 and 0, the
      // same as #ff8800.
      return rgb_from_hex((digits[0] * 17) << 16 | (digits[1] * 17) << 8 | (digits[2] * 17));
    }
    // Each digit fills its own four bits, from the top of red to the bottom of blue. In the eight
    // digit form the last two have been checked as hex but play no part in the colour.
    return rgb_from_hex(digits[0] << 20 | digits[1] << 16 | digits[2] << 12 | digits[3] << 8 | digits[4] << 4 |
                        digits[5]);
  }
  const std::size_t open = text.find('(');
  if (open != std::string_view::npos && text.back() == ')') {
    const std::string_view name = svg_trim(text.substr(0, open));
    if (!svg_iequal(name, "rgb") && !svg_iequal(name, "rgba")) return std::nullopt;
    // Takes what lies between the brackets. For "rgb(1,2,3)" the size is 10 and open is 3, so 5
    // characters from index 4 give "1,2,3". The length can't wrap below zero, because the last
    // character is a ')' after the '('.
    SvgCursor cursor(text.substr(open + 1, text.size() - open - 2));
    float parts[3];
    // Only three components are read, so an alpha value in rgba() is left unread, in line with the
    // hex forms.
    for (float& part : parts) {
      auto value = cursor.number();
      if (!value) return std::nullopt;
      double v = *value;
      cursor.skip_spaces();
      if (cursor.peek() == '%') {
        cursor.advance();
        // Percentages move to the 0..255 scale so that both notations share the clamp below: 50%
        // becomes 127.5 and ends as 0.5. Each component is tested on its own, so the two may be
        // mixed.
        v = v * 255.0 / 100.0;
      }
      // Out of range components are clamped, not refused: 300 gives 1 and -20 gives 0.
      part = static_cast<float>(std::clamp(v, 0.0, 255.0) / 255.0);
      cursor.skip_separator();
    }
    return Rgb{parts[0], parts[1], parts[2]};
  }
  // The table holds lower case names and the search compares bytes, so the key is lowered in a
  // copy first.
  std::string lower(text);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // Binary search, so a keyword added out of order in the table could make it or others impossible
  // to find.
  const auto found = std::lower_bound(kNamedColors.begin(), kNamedColors.end(), std::string_view(lower),
                                      [](const auto& entry, std::string_view key) { return entry.first < key; });
  // The search yields the first name not less than the key, which may be a different one: "bluee"
  // lands on "blueviolet". Hence the equality test, after the end check for keys past
  // "yellowgreen".
  if (found != kNamedColors.end() && found->first == lower) return rgb_from_hex(found->second);
  return std::nullopt;
}

}  // namespace selvo::library::visualize::svg
