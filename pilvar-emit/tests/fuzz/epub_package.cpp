// Any bytes read as a package document, a container document or an href
// give a result or an ebook.damaged error naming the document, never a
// crash; every path produced stays inside the book in canonical form, and
// the reading order points into the package it came from.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <variant>

#include "pilvar/core/utf8.hpp"
#include "pilvar/emit/formats/epub/package.hpp"
#include "pilvar/emit/formats/epub/paths.hpp"
#include "pilvar/emit/formats/zipread/names.hpp"

namespace {

namespace epub = pilvar::emit::formats::epub;
using pilvar::emit::formats::FormatError;

// Serves as the package's own path, as the base for resolving hrefs and as the prefix expected in
// error details, so the three must stay the same value.
constexpr std::string_view kPath = "OEBPS/content.opf";

void require(bool condition) {
  if (!condition) std::abort();
}

// A path is canonical when normalizing it succeeds and changes nothing.
bool canonical(const std::string& path) {
  const auto normalized = pilvar::emit::formats::zipread::normalize(path);
  return !path.empty() && normalized && *normalized == path;
}

bool collapsed_form(const std::string& text) {
  return !text.empty() && epub::package::collapsed(text) == text;
}

// The detail must start with the document's name and go on for at least three more characters,
// room for a two-character separator and some reason. For "OEBPS/content.opf", 17 characters long,
// that means a detail of 20 or more.
void check_error(const FormatError& error, std::string_view prefix) {
  require(error.kind() == FormatError::Kind::EbookDamaged);
  const auto detail = error.detail();
  require(detail && detail->starts_with(prefix) && detail->size() > prefix.size() + 2);
}

void check_package(const epub::package::Package& package) {
  require(package.path == kPath);
  require(!package.spine.empty());
  for (const auto& item : package.items) require(canonical(item.href));
  for (const auto& creator : package.creators) require(collapsed_form(creator));
  if (package.title) require(collapsed_form(*package.title));
  if (package.language) require(collapsed_form(*package.language));
  const auto order = package.reading_order();
  // The reading order may leave out spine entries but must not add any.
  require(order.size() <= package.spine.size());
  bool seen_non_linear = false;
  for (const auto& step : order) {
    // Steps hold pointers into the package's item list, not copies, so this tests the half-open
    // range of that storage. A reading order is therefore usable only while its package and that
    // list stay in place.
    require(step.item >= package.items.data() && step.item < package.items.data() + package.items.size());
    // Every linear step comes before every non-linear one.
    if (step.linear) {
      require(!seen_non_linear);
    } else {
      seen_non_linear = true;
    }
  }
}

// An href may lead back to the package document itself, so that path is accepted without the
// canonical test. A fragment, when present, must have content, and an external address must
// contain a colon. A result of another type has nothing to check.
void check_resolved(std::string_view href) {
  const epub::paths::Resolved resolved = epub::paths::resolve(kPath, href);
  if (const auto* local = std::get_if<epub::paths::LocalRef>(&resolved)) {
    require(local->path == kPath || canonical(local->path));
    if (local->fragment) require(!local->fragment->empty() && pilvar::core::utf8::is_valid(*local->fragment));
  } else if (const auto* external = std::get_if<epub::paths::External>(&resolved)) {
    require(!external->href.empty() && external->href.find(':') != std::string::npos);
  }
}

}  // namespace

// The same bytes go to all three readers, so one input exercises each of them whatever the others
// make of it.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  auto package = epub::package::parse_opf(text, std::string(kPath));
  if (package.has_value()) {
    check_package(package.value());
  } else {
    check_error(package.error(), kPath);
  }

  auto path = epub::package::rootfile(text);
  if (path.has_value()) {
    require(canonical(path.value()));
  } else {
    check_error(path.error(), "META-INF/container.xml");
  }

  // Only the first line is used as the href. Without a line feed, find returns npos and substr
  // takes the whole text.
  check_resolved(text.substr(0, text.find('\n')));
  return 0;
}
