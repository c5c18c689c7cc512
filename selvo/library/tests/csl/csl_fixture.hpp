#pragma once
// Small styles and entries for the citation processor's tests: a layout
// fragment wrapped into a minimal independent style, entries built in
// place, and the processor's output as tagged text.

#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "csl/style.hpp"
#include "selvo/library/csl/entry.hpp"
#include "selvo/library/csl/processor.hpp"

namespace selvo::library::csl_fixture {

struct StyleParts {
  // Attributes of `style`, `citation`, the citation's `layout`.
  std::string style_attrs;
  std::string citation_attrs;
  std::string layout_attrs;
  // The citation layout's children.
  std::string layout;
  // Macros, `locale` elements, the citation's `sort` and a whole
  // `bibliography` element, as written.
  std::string macros;
  std::string locales;
  std::string citation_sort;
  std::string bibliography;
};

// Fails the test (and returns null) when the style does not compile.
std::shared_ptr<const csl::Style> make_style(const StyleParts& parts);
// A style whose citation layout is just the fragment.
std::shared_ptr<const csl::Style> layout_style(std::string_view fragment, std::string_view style_attrs = "");

csl::Name person(std::string family, std::string given = "");

// An entry with text variables, name lists and dates ("2020", "2020-05",
// "2020-05-03", ranges as "2020-05-03/2020-06-01").
csl::Entry entry(std::string key, std::string type,
                 std::initializer_list<std::pair<std::string, std::string>> texts,
                 std::initializer_list<std::pair<std::string, std::vector<csl::Name>>> names = {},
                 std::initializer_list<std::pair<std::string, std::string>> dates = {});
csl::Date date(std::string_view text);

// A citation item for an entry.
csl::CitationItem item(const csl::Entry& entry, bool locator = false);

// Each request's citation as tagged text; the bibliography's items as
// tagged text (first field, a tab, then content when there is a first
// field).
struct Rendered {
  std::vector<std::string> citations;
  std::vector<std::string> bibliography;
  std::string error;
};
Rendered run(const csl::Style& style, const std::vector<std::vector<csl::CitationItem>>& requests,
             std::string_view locale = "en-US", std::size_t number_offset = 0);

// The tagged text of one citation of one item.
std::string cite(const csl::Style& style, const csl::Entry& entry, std::string_view locale = "en-US");

}  // namespace selvo::library::csl_fixture
