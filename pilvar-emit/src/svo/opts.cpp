/*
 * Turns the conversion options into one dictionary value for the template. Small helpers turn
 * single options into values, and opts_val puts them together in a fixed order. Entries that
 * depend on a setting are left out when it is unset, blank or not needed. The title and author are
 * trimmed once and then serve both their own entries and the header and footer slots.
 */
#include "pilvar/emit/svo/opts.hpp"

#include <algorithm>
#include <array>
#include <string>
#include <utility>
#include <vector>

#include "pilvar/core/i18n.hpp"
#include "pilvar/core/options.hpp"
#include "pilvar/emit/svo/hf.hpp"
#include "pilvar/emit/svo/literal.hpp"
#include "unicode/white_space.hpp"

namespace pilvar::emit::svo::opts {
namespace {

using core::ConvertOptions;

// fmt_num keeps at most three decimals and drops trailing zeros, so 12.50 becomes 12.5pt; a value
// that is not finite becomes 0pt.
Val points(double value) { return Val::raw(fmt_num(value) + "pt"); }

Val boolean(bool value) { return Val::raw(value ? "true" : "false"); }

// The page sides, ordered by orientation: landscape puts the longer side
// across, portrait and auto the shorter. A custom size entered wider than
// tall thus still comes out upright unless landscape is chosen.
std::pair<double, double> page_sides(const ConvertOptions& options) {
  // Dimensions of 300 by 200 give {200, 300}, or {300, 200} for landscape.
  const core::PageDims dims = options.page_size.portrait();
  const double small = std::min(dims.width, dims.height);
  const double large = std::max(dims.width, dims.height);
  if (options.orientation == core::Orientation::Landscape) return {large, small};
  return {small, large};
}

std::string_view font_name(core::BodyFont font) {
  switch (font) {
    case core::BodyFont::Sans: return "sans";
    case core::BodyFont::Serif: return "serif";
    case core::BodyFont::Mono: return "mono";
  }
  // Reached only by a value outside the enumeration. The switch has no default label, so a
  // compiler can warn when an enumerator is added.
  return "sans";
}

std::string_view theme_name(core::CodeTheme theme) {
  switch (theme) {
    case core::CodeTheme::Color: return "color";
    case core::CodeTheme::Grayscale: return "grayscale";
    case core::CodeTheme::None: return "none";
  }
  return "color";
}

// Auto numbers the pages of every source kind except images.
bool numbering(core::AutoToggle page_numbers, core::SourceKind kind) {
  switch (page_numbers) {
    case core::AutoToggle::On: return true;
    case core::AutoToggle::Off: return false;
    case core::AutoToggle::Auto: return kind != core::SourceKind::Image;
  }
  return true;
}

Val labels(core::Lang lang) {
  // The first string of a pair is the dictionary key, which Val::dict writes without quotes, so it
  // has to be a plain identifier. The second is looked up in the language catalogue. The array
  // size must grow with a new label, or the code does not compile.
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 11> kLabels = {{
      {"note", "pdf.callout.note"},
      {"tip", "pdf.callout.tip"},
      {"important", "pdf.callout.important"},
      {"warning", "pdf.callout.warning"},
      {"caution", "pdf.callout.caution"},
      {"notes", "pdf.notes"},
      {"empty", "pdf.empty"},
      {"mermaid", "pdf.diagram.mermaid"},
      {"plantuml", "pdf.diagram.plantuml"},
      {"graphviz", "pdf.diagram.graphviz"},
      {"d2", "pdf.diagram.d2"},
  }};
  std::vector<DictEntry> entries;
  entries.reserve(kLabels.size());
  for (const auto& [key, catalogue_key] : kLabels) {
    entries.push_back({key, Val::str(core::i18n::t(lang, catalogue_key))});
  }
  return Val::dict(std::move(entries));
}

// Gives the template the month names and the order of the date's parts for one language. The
// pattern comes from the catalogue, so a language can place its tokens and the text between them
// freely.
Val long_date(core::Lang lang) {
  std::vector<Val> months;
  months.reserve(12);
  // Month 1 lands at index 0 of the array, so the order of this loop matters.
  for (int month = 1; month <= 12; ++month) {
    months.push_back(Val::str(core::i18n::t(lang, "pdf.month." + std::to_string(month))));
  }
  std::vector<Val> pattern;
  // The same split as for slots, with the date tokens allowed instead: text becomes strings,
  // tokens become markers.
  for (const hf::Part& part : hf::split(core::i18n::t(lang, "pdf.date.long"), hf::kDateTokens)) {
    if (const hf::Literal* literal = std::get_if<hf::Literal>(&part)) {
      pattern.push_back(Val::str(literal->text));
    } else {
      pattern.push_back(hf::token_marker(std::get<hf::Token>(part).name));
    }
  }
  return Val::dict({{"months", Val::array(std::move(months))},
                    {"pattern", Val::array(std::move(pattern))}});
}

// One slot that is not blank is enough; slot_dict then writes all three sides, blank ones too.
bool any_slot(const core::HeaderFooter& slots) {
  return !emit::detail::is_blank(slots.left) || !emit::detail::is_blank(slots.center) ||
         !emit::detail::is_blank(slots.right);
}

// A set option that is not blank, trimmed.
std::optional<std::string_view> trimmed(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  const std::string_view t = emit::detail::trim(*text);
  if (t.empty()) return std::nullopt;
  return t;
}

}  // namespace

Val opts_val(const ConvertOptions& options, core::SourceKind kind, std::string_view name,
             std::optional<std::string_view> file, core::Lang lang) {
  const auto [width, height] = page_sides(options);
  const core::Margins::Sides margins = options.margins.sides();
  // A blank title counts as unset and gives way to the name. Title and author are views, so the
  // strings behind them must last until the dictionary is built; Val::str copies their text.
  const std::string_view title = trimmed(options.title).value_or(name);
  const std::optional<std::string_view> author = trimmed(options.author);

  std::vector<DictEntry> entries;
  // Nine entries are always written and six depend on the options, which makes 15.
  entries.reserve(15);
  entries.push_back({"page-w", points(width)});
  entries.push_back({"page-h", points(height)});
  entries.push_back({"margin", Val::dict({{"top", points(margins.top)},
                                          {"right", points(margins.right)},
                                          {"bottom", points(margins.bottom)},
                                          {"left", points(margins.left)}})});
  entries.push_back({"body-font", Val::str(font_name(options.body_font))});
  entries.push_back({"body-size", points(options.body_size_pt)});
  entries.push_back({"numbering", boolean(numbering(options.page_numbers, kind))});
  entries.push_back({"code-theme", Val::str(theme_name(options.code_theme))});
  entries.push_back({"title", Val::str(title)});
  entries.push_back({"labels", labels(lang)});

  if (author) entries.push_back({"author", Val::str(*author)});
  if (std::optional<std::string> watermark = options.watermark.text(lang)) {
    entries.push_back({"watermark", Val::str(*watermark)});
  }
  // A missing author becomes empty text, so its token vanishes from a slot. The file stays
  // optional, and without one its token is kept as a marker.
  const hf::SlotContext context{title, author.value_or(""), file};
  if (any_slot(options.header)) {
    entries.push_back({"header", hf::slot_dict(options.header, context)});
  }
  if (any_slot(options.footer)) {
    entries.push_back({"footer", hf::slot_dict(options.footer, context)});
  }
  if (options.skip_first_page_hf) entries.push_back({"skip-first", boolean(true)});
  if (options.date_style == core::DateStyle::Long) {
    // All six slots are searched, because one date token in any of them needs the month names and
    // pattern. Without one, the catalogue lookups are skipped.
    const std::string_view slots[] = {options.header.left,  options.header.center,
                                      options.header.right, options.footer.left,
                                      options.footer.center, options.footer.right};
    if (hf::uses(slots, "date")) entries.push_back({"date", long_date(lang)});
  }
  return Val::dict(std::move(entries));
}

}  // namespace pilvar::emit::svo::opts
