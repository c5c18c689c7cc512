// Every built-in style compiles and renders a varied set of entries
// without error, the same way twice.

#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>

#include "csl_fixture.hpp"
#include "selvo/library/model/csl.hpp"

namespace selvo::library::csl_builtin_styles_test {

using csl_fixture::entry;
using csl_fixture::item;
using csl_fixture::person;

// The set holds cases that styles treat differently: two books by the same authors in one year,
// eight authors on one article, Ann and Alan Smith who share an initial, and a page with neither
// author nor issue date.
std::vector<csl::Entry> entries() {
  std::vector<csl::Entry> out;
  out.push_back(entry("book", "book", {{"title", "The art of war"}, {"publisher", "Acme"}, {"publisher-place", "Berlin"}},
                      {{"author", {person("Doe", "John"), person("Roe", "Jane")}}}, {{"issued", "2020"}}));
  out.push_back(entry("article", "article-journal",
                      {{"title", "On things"}, {"container-title", "Journal of Things"}, {"volume", "12"},
                       {"issue", "3"}, {"page", "321-328"}, {"DOI", "10.1000/182"}},
                      {{"author", {person("Doe", "John"), person("Poe", "Edgar Allan"), person("Moe", "Mary"),
                                   person("Zoe", "Zed"), person("Yoe", "Yan"), person("Xoe", "Xi"),
                                   person("Woe", "Wu"), person("Voe", "Vi")}}},
                      {{"issued", "2020-05-03"}}));
  out.push_back(entry("chapter", "chapter",
                      {{"title", "A chapter"}, {"container-title", "Edited book"}, {"page", "1-20"},
                       {"publisher", "Acme"}},
                      {{"author", {person("Smith", "Ann")}}, {"editor", {person("Jones", "Bob")}}},
                      {{"issued", "2019"}}));
  out.push_back(entry("thesis", "thesis", {{"title", "A thesis"}, {"publisher", "University"}, {"genre", "PhD thesis"}},
                      {{"author", {person("Smith", "Alan")}}}, {{"issued", "2018"}}));
  out.push_back(entry("sequel", "book", {{"title", "The art of peace"}, {"publisher", "Acme"}},
                      {{"author", {person("Doe", "John"), person("Roe", "Jane")}}}, {{"issued", "2020"}}));
  out.push_back(entry("web", "webpage", {{"title", "A page"}, {"URL", "https://example.org/page"}},
                      {}, {{"accessed", "2021-02-03"}}));
  return out;
}

TEST(BuiltinStyles, EveryStyleRendersEntries) {
  const std::vector<csl::Entry> all = entries();
  // Only the presence of the variable counts, so setting it to an empty value also prints the
  // output.
  const bool show = std::getenv("PILVAR_CSL_SHOW") != nullptr;
  // Walks the style numbers from zero up to kCount, so a style added to that range is covered
  // without a change here.
  for (std::size_t number = 0; number < BuiltinStyle::kCount; ++number) {
    const BuiltinStyle builtin = BuiltinStyle::from_number(number);
    const CslStyle style = CslStyle::from_archived(builtin);
    std::vector<std::vector<csl::CitationItem>> requests;
    // Each entry gets a citation of its own, and only "book" is cited with a locator.
    for (const csl::Entry& e : all) requests.push_back({item(e, e.key() == "book")});
    std::vector<csl::CitationItem> together;
    for (const csl::Entry& e : all) together.push_back(item(e));
    // A seventh citation holds all six entries at once. They have all been cited by then, so later
    // positions, sorting and collapsing within one citation are exercised too.
    requests.push_back(together);
    const auto first = csl_fixture::run(style.style(), requests, "en-US");
    // EXPECT and not ASSERT, so one failing style does not keep the rest from being checked. The
    // style's first name is added to the message, since the loop gives no other hint of which one
    // failed.
    EXPECT_EQ(first.error, "") << builtin.names()[0];
    const auto second = csl_fixture::run(style.style(), requests, "en-US");
    EXPECT_EQ(first.citations, second.citations) << builtin.names()[0];
    EXPECT_EQ(first.bibliography, second.bibliography) << builtin.names()[0];
    // Every entry is cited twice but listed once, so a style with a bibliography gives six items,
    // and a style without one gives none.
    EXPECT_EQ(first.bibliography.size(), csl::has_bibliography(style.style()) ? all.size() : 0u)
        << builtin.names()[0];
    if (show) {
      std::cout << "== " << builtin.names()[0] << "\n";
      for (const std::string& c : first.citations) std::cout << "  c: " << c << "\n";
      for (const std::string& b : first.bibliography) std::cout << "  b: " << b << "\n";
    }
  }
}

}  // namespace selvo::library::csl_builtin_styles_test
