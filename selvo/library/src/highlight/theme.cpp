// Scope selectors, theme resolution and themes read from property lists.
#include <plist/plist.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>

#include "selvo/library/highlight/highlight.hpp"

namespace selvo::library::highlight {
namespace {

// Splits on runs of blanks, tabs and newlines; blank text gives an empty list.
std::vector<std::string> split_words(std::string_view text) {
  std::vector<std::string> out;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n')) ++i;
    std::size_t j = i;
    while (j < text.size() && text[j] != ' ' && text[j] != '\t' && text[j] != '\n') ++j;
    if (j > i) out.emplace_back(text.substr(i, j - i));
    i = j;
  }
  return out;
}

std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '\n')) {
    text.remove_prefix(1);
  }
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\n')) {
    text.remove_suffix(1);
  }
  return text;
}

// Number of dot-separated atoms in `selector` when it is a prefix of
// `scope` on an atom boundary, else 0.
std::size_t prefix_atoms(std::string_view selector, std::string_view scope) {
  if (selector.empty() || selector.size() > scope.size()) return 0;
  if (scope.compare(0, selector.size(), selector) != 0) return 0;
  // Stops a match in the middle of an atom: "string" matches "string.quoted" but not
  // "stringent.quoted".
  if (selector.size() < scope.size() && scope[selector.size()] != '.') return 0;
  std::size_t atoms = 1;
  // One atom more than there are dots, so "string.quoted.double" counts as 3.
  for (char c : selector) atoms += c == '.';
  return atoms;
}

// Each selector scope must match a stack scope, in order, the last
// selector scope as deep as possible; deeper matches weigh more.
std::optional<double> match_path(const std::vector<std::string>& path,
                                 std::span<const std::string_view> stack) {
  if (path.empty()) return std::nullopt;
  double score = 0;
  std::size_t at = stack.size();
  // Both lists are walked from the innermost scope outwards, and `at` is not reset between
  // selector scopes, which enforces their order. Taking the deepest match each time leaves the
  // most stack for the scopes still to be placed, so no backtracking is needed to find out whether
  // the path fits.
  for (std::size_t k = path.size(); k-- > 0;) {
    bool found = false;
    while (at > 0) {
      --at;
      const std::size_t atoms = prefix_atoms(path[k], stack[at]);
      if (atoms > 0) {
        // On the stack "source.c", "string.quoted" the selector "source string" scores 1*8 + 1*1 =
        // 9, "string.quoted" scores 2*8 = 16 and "source.c" scores 2*1 = 2. One atom thus
        // outweighs up to seven atoms one level further out.
        score += static_cast<double>(atoms) * std::pow(8.0, static_cast<double>(at));
        found = true;
        break;
      }
    }
    if (!found) return std::nullopt;
  }
  return score;
}

// Read through the pointer and length: the copying reader asserts on a
// string holding a NUL byte, which outside input may contain.
std::optional<std::string> plist_string(plist_t node) {
  if (!node || plist_get_node_type(node) != PLIST_STRING) return std::nullopt;
  std::uint64_t length = 0;
  const char* value = plist_get_string_ptr(node, &length);
  return value ? std::optional<std::string>(std::string(value, static_cast<std::size_t>(length))) : std::nullopt;
}

// The colours of a theme's global settings besides foreground and
// background. Looked up by key rather than by walking the dictionary, whose
// walk copies keys with the same NUL-intolerant reader.
constexpr std::string_view kGlobalColors[] = {
    "caret",         "lineHighlight",  "selection",   "selectionBorder", "inactiveSelection",
    "invisibles",    "gutter",         "gutterForeground", "findHighlight", "findHighlightForeground",
    "misspelling",   "accent",         "guide",       "activeGuide",     "stackGuide",
    "highlight",     "shadow",         "bracketsForeground", "bracketContentsForeground", "tagsForeground",
};

// Unknown words are ignored. Empty text gives 0 and not nullopt, so a theme item can explicitly
// ask for plain text and override a weaker item's bold.
std::optional<std::uint8_t> parse_font_style(std::string_view text) {
  std::uint8_t style = 0;
  for (const std::string& word : split_words(text)) {
    if (word == "bold") {
      style |= kBold;
    } else if (word == "italic") {
      style |= kItalic;
    } else if (word == "underline") {
      style |= kUnderline;
    }
  }
  return style;
}

struct PlistDeleter {
  void operator()(void* node) const { plist_free(static_cast<plist_t>(node)); }
};

}  // namespace

// Commas separate alternatives, and each becomes a Path of scopes with optional excludes. "string,
// comment - comment.block" gives two paths, the second of which is dropped on stacks where
// "comment.block" matches.
Result<ScopeSelectors> ScopeSelectors::parse(std::string_view text) {
  ScopeSelectors out;
  out.text_ = std::string(text);
  std::string_view rest = text;
  while (true) {
    const std::size_t comma = rest.find(',');
    std::string_view item = trim(rest.substr(0, comma));
    // Blank items, as after a trailing comma, are skipped. Text with no items at all gives a
    // selector without paths, which matches no stack.
    if (!item.empty()) {
      Path path;
      // " - " starts a path that excludes a match.
      std::vector<std::string_view> parts;
      std::size_t from = 0;
      while (true) {
        // The blank before the minus is required, so a hyphen inside a name such as "meta.foo-bar"
        // does not split it.
        const std::size_t minus = item.find(" -", from);
        if (minus == std::string_view::npos) {
          parts.push_back(item.substr(from));
          break;
        }
        parts.push_back(item.substr(from, minus - from));
        from = minus + 2;
      }
      path.scopes = split_words(parts[0]);
      // Each further part is an exclude of its own, so with "a - b - c" a match of either b or c
      // is enough to rule the path out.
      for (std::size_t i = 1; i < parts.size(); ++i) {
        auto exclude = split_words(parts[i]);
        if (!exclude.empty()) path.excludes.push_back(std::move(exclude));
      }
      for (const std::string& scope : path.scopes) {
        for (char c : scope) {
          // Grouping and boolean operators are refused rather than read as part of a scope name,
          // and one such item fails the whole selector.
          if (c == '(' || c == ')' || c == '|' || c == '&') {
            return utils::unexpected(Error{"unsupported scope selector: " + std::string(item), {}, {}, {}});
          }
        }
      }
      out.paths_.push_back(std::move(path));
    }
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  return out;
}

// Returns the highest score among the alternatives that match, or nullopt if none does. An exclude
// that matches removes its own path and leaves the others in play.
std::optional<double> ScopeSelectors::match(std::span<const std::string_view> stack) const {
  std::optional<double> best;
  for (const Path& path : paths_) {
    std::optional<double> score = path.scopes.empty() ? std::optional<double>(0.0)
                                                      : match_path(path.scopes, stack);
    if (!score) continue;
    bool excluded = false;
    for (const auto& exclude : path.excludes) excluded = excluded || match_path(exclude, stack);
    if (excluded) continue;
    if (!best || *score > *best) best = score;
  }
  return best;
}

// Accepts 3, 4, 6 or 8 hex digits with or without a leading #, in the order red, green, blue,
// alpha. Alpha defaults to 255.
std::optional<Color> parse_color(std::string_view text) {
  text = trim(text);
  if (!text.empty() && text.front() == '#') text.remove_prefix(1);
  auto nibble = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  // Checking every character first means the two helpers below cannot receive a -1 from nibble.
  for (char c : text) {
    if (nibble(c) < 0) return std::nullopt;
  }
  auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(nibble(text[i]) * 16 + nibble(text[i + 1])); };
  // Multiplying by 17 repeats the digit, as 0xf * 17 = 255 = 0xff. So "f80" becomes 255, 136, 0,
  // the same as "ff8800".
  auto doubled = [&](std::size_t i) { return static_cast<std::uint8_t>(nibble(text[i]) * 17); };
  switch (text.size()) {
    case 3:
      return Color{doubled(0), doubled(1), doubled(2), 255};
    case 4:
      return Color{doubled(0), doubled(1), doubled(2), doubled(3)};
    case 6:
      return Color{byte(0), byte(2), byte(4), 255};
    case 8:
      return Color{byte(0), byte(2), byte(4), byte(6)};
    default:
      return std::nullopt;
  }
}

Result<Theme> Theme::from_plist(std::span<const std::byte> bytes) {
  // The property list reader takes a 32-bit length, so a larger size would be cut short by the
  // cast below.
  if (bytes.size() > std::numeric_limits<std::uint32_t>::max()) {
    return utils::unexpected(Error{"the theme is too large", {}, {}, {}});
  }
  plist_t raw = nullptr;
  plist_from_memory(reinterpret_cast<const char*>(bytes.data()), static_cast<std::uint32_t>(bytes.size()), &raw);
  // Owns the whole tree. The nodes fetched from it further down are borrowed and must not be freed
  // separately.
  std::unique_ptr<void, PlistDeleter> root(raw);
  if (!raw) return utils::unexpected(Error{"not a property list", {}, {}, {}});
  if (plist_get_node_type(raw) != PLIST_DICT) {
    return utils::unexpected(Error{"the property list is not a dictionary", {}, {}, {}});
  }
  Theme theme;
  theme.name = plist_string(plist_dict_get_item(raw, "name"));
  theme.author = plist_string(plist_dict_get_item(raw, "author"));
  plist_t settings = plist_dict_get_item(raw, "settings");
  if (!settings || plist_get_node_type(settings) != PLIST_ARRAY) {
    return utils::unexpected(Error{"the theme has no settings list", {}, {}, {}});
  }
  const std::uint32_t count = plist_array_get_size(settings);
  for (std::uint32_t i = 0; i < count; ++i) {
    plist_t item = plist_array_get_item(settings, i);
    // Malformed entries, and entries without a settings dictionary, are skipped without failing
    // the theme.
    if (!item || plist_get_node_type(item) != PLIST_DICT) continue;
    plist_t values = plist_dict_get_item(item, "settings");
    if (!values || plist_get_node_type(values) != PLIST_DICT) continue;
    const std::optional<std::string> scope = plist_string(plist_dict_get_item(item, "scope"));
    if (!scope) {
      // The item without a scope holds the global settings.
      auto color_of = [&](std::string_view key) -> std::optional<Color> {
        // The key is copied into a std::string because a string_view does not promise the
        // terminating NUL that the C function needs.
        const std::optional<std::string> text = plist_string(plist_dict_get_item(values, std::string(key).c_str()));
        return text ? parse_color(*text) : std::nullopt;
      };
      theme.settings.foreground = color_of("foreground");
      theme.settings.background = color_of("background");
      for (std::string_view key : kGlobalColors) {
        if (const std::optional<Color> color = color_of(key)) theme.settings.others.emplace_back(key, *color);
      }
      continue;
    }
    // Unlike a malformed entry, a selector that cannot be parsed makes the whole theme fail with
    // that selector's error.
    SELVO_TRY(auto selectors, ScopeSelectors::parse(*scope));
    ThemeItem entry{std::move(selectors), {}};
    if (auto text = plist_string(plist_dict_get_item(values, "foreground"))) {
      // A colour that cannot be parsed leaves this property unset, so the item does not affect it
      // and its other properties still apply.
      entry.style.foreground = parse_color(*text);
    }
    if (auto text = plist_string(plist_dict_get_item(values, "background"))) {
      entry.style.background = parse_color(*text);
    }
    if (auto text = plist_string(plist_dict_get_item(values, "fontStyle"))) {
      entry.style.font_style = parse_font_style(*text);
    }
    // Items stay in the order of the theme, which style_for_stack uses to settle ties.
    theme.scopes.push_back(std::move(entry));
  }
  return theme;
}

// base_ keeps its own default for each colour the theme leaves out.
ThemeHighlighter::ThemeHighlighter(const Theme& theme) : theme_(theme) {
  if (theme.settings.foreground) base_.foreground = *theme.settings.foreground;
  if (theme.settings.background) base_.background = *theme.settings.background;
}

// Resolves foreground, background and font style separately, so they may come from three different
// items. If "string" sets a foreground and "string.quoted" just a font style, a quoted string gets
// both.
Style ThemeHighlighter::style_for_stack(std::span<const std::string_view> stack) const {
  Style style = base_;
  // Scores are not negative, so starting at -1 lets the first matching item replace the base
  // style.
  double best_foreground = -1;
  double best_background = -1;
  double best_font = -1;
  for (const ThemeItem& item : theme_.scopes) {
    const std::optional<double> score = item.scope.match(stack);
    if (!score) continue;
    // The >= lets the later of two equally scored items win.
    if (item.style.foreground && *score >= best_foreground) {
      style.foreground = *item.style.foreground;
      best_foreground = *score;
    }
    if (item.style.background && *score >= best_background) {
      style.background = *item.style.background;
      best_background = *score;
    }
    // Tests whether a font style is present, not whether it is nonzero, so an explicit empty style
    // clears the flags set by a weaker item.
    if (item.style.font_style && *score >= best_font) {
      style.font_style = *item.style.font_style;
      best_font = *score;
    }
  }
  return style;
}

}  // namespace selvo::library::highlight
