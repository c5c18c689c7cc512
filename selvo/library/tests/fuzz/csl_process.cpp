// CSL styles from outside input, compiled and run over a few fixed entries
// through every pass of the citation processor: any style must render or
// give an error message, never crash or hang.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "csl/style.hpp"
#include "model/csl_reader.hpp"
#include "selvo/library/csl/processor.hpp"

namespace csl = selvo::library::csl;

namespace {

// Puts the fuzz bytes through two gates, reading the text as a style and then compiling it, and
// returns early when either refuses. A style that passes is run over three hand-built entries,
// first cited one by one and then together in clusters. All requests go to the processor in a
// single call along with a bibliography request, and the citations that come back are written out
// as tagged text.
csl::Name fuzz_name(std::string family, std::string given, std::string particle = "") {
  csl::Name name;
  name.family = std::move(family);
  name.given = std::move(given);
  name.non_dropping_particle = std::move(particle);
  return name;
}

// The entries differ in what they lack: the webpage has no names and no issued date, and the
// article has no page or edition, so a style's fallback branches are reached as well.
std::vector<csl::Entry> fuzz_entries() {
  std::vector<csl::Entry> out;
  csl::Entry book("book", "book");
  book.set_text("title", "the art of $x$ war");
  // A shortened range: the end has fewer digits than the start, so 321-28 reads as 321 to 328.
  book.set_text("page", "321-28");
  book.set_text("edition", "2");
  book.set_text("URL", "https://example.org/");
  book.set_names("author", {fuzz_name("Doe", "John Paul", "van"), fuzz_name("Roe", "Jane")});
  book.set_date("issued", csl::Date{{2020, 5, 3}, csl::DateParts{2021, 1, 0}, 0, false, ""});
  out.push_back(book);
  csl::Entry article("article", "article-journal");
  article.set_text("title", "On things");
  article.set_text("DOI", "10.1/x");
  article.set_names("author", {fuzz_name("Doe", "John Paul"), fuzz_name("Poe", "E."), fuzz_name("Moe", "M")});
  csl::Name institution = fuzz_name("WHO", "");
  institution.literal = true;
  article.set_names("editor", {institution});
  article.set_date("issued", csl::Date{{2020, 0, 0}, std::nullopt, 2, true, ""});
  out.push_back(article);
  csl::Entry page("page", "webpage");
  page.set_text("title", "A page");
  // No numeric parts at all, only free text.
  page.set_date("accessed", csl::Date{{}, std::nullopt, 0, false, "sometime"});
  out.push_back(page);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Citation items hold the addresses of these elements, so the vector is built once, stays const
  // and never reallocates.
  static const std::vector<csl::Entry> entries = fuzz_entries();
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto read = selvo::library::read_csl_style(text);
  if (!read.has_value()) return 0;
  const auto style = csl::compile_style((*read)->root());
  if (!style.has_value()) return 0;
  // Borrowed from style, which has to stay alive until processing is done.
  const csl::Style* compiled = style->get();
  std::vector<csl::CitationRequest> requests;
  for (const csl::Entry& entry : entries) {
    requests.push_back({{csl::CitationItem{&entry, false, false, std::nullopt}}, compiled, "en-US"});
  }
  // By now each entry has been cited once, so these are repeat citations, with differing purposes
  // inside one cluster.
  requests.push_back({{csl::CitationItem{&entries[0], true, false, csl::Purpose::prose},
                       csl::CitationItem{&entries[1], false, false, csl::Purpose::full},
                       csl::CitationItem{&entries[2], false, true, std::nullopt}},
                      compiled,
                      "de"});
  requests.push_back({{csl::CitationItem{&entries[0], true, false, std::nullopt},
                       csl::CitationItem{&entries[1], false, false, std::nullopt}},
                      compiled,
                      "en-US"});
  const auto output = csl::process(requests, csl::BibliographyRequest{compiled, "en-GB", 3});
  // A processing error is an accepted outcome and ends the run quietly.
  if (output.has_value()) {
    for (const auto& citation : output->citations) (void)csl::to_tagged_text(citation);
  }
  return 0;
}
