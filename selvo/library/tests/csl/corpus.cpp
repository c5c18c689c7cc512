/*
 * Builds a fixed list of bibliography entries once and hands out read-only views of it. Small
 * helpers turn names and dates into csl values, make combines them into one entry, and build
 * appends the entries in a set order. The first call to entries runs build and keeps the vector in
 * static storage, so spans and references taken from it stay valid while tests run. entry searches
 * that same vector by key, and an unknown key is recorded as a test failure instead of ending the
 * process.
 */
#include "corpus.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace selvo::library::corpus {
namespace corpus_build {

using csl::Date;
using csl::Entry;
using csl::Name;

// Sets the family and given parts only. A name with a particle or a suffix is built here first and
// then completed by the caller, as build does for van_dijk, de_laval and allen.
Name person(std::string family, std::string given) {
  Name name;
  name.family = std::move(family);
  name.given = std::move(given);
  return name;
}

// Keeps the whole name in the family field and flags it as literal, so that "World Health
// Organization" stands as one unit and is not treated as a person with a given name to invert or
// shorten to initials.
Name institution(std::string name) {
  Name out;
  out.family = std::move(name);
  out.literal = true;
  return out;
}

// Zero stands for a part that is not given: on(2016, 10) yields 2016, 10, 0, a date known to the
// month, and on(2015) one known to the year. Only the start of the date is filled in, and the
// parts are stored without a range check, so a caller must pass real months and days.
Date on(std::int32_t year, std::uint8_t month = 0, std::uint8_t day = 0) {
  Date date;
  date.start = {year, month, day};
  return date;
}

// Builds one entry from its text variables, name lists and dates.
Entry make(std::string key, std::string type,
           std::initializer_list<std::pair<const char*, std::string>> texts,
           std::initializer_list<std::pair<const char*, std::vector<Name>>> names,
           std::initializer_list<std::pair<const char*, Date>> dates) {
  // The key and type are moved from here, so nothing below may read them again.
  Entry entry(std::move(key), std::move(type));
  // Elements of an initializer_list are const, so the values are passed on as const references and
  // cannot be moved out. An empty list runs no setter at all, which is how webb-nodate ends up
  // without an issued date.
  for (const auto& [variable, value] : texts) entry.set_text(variable, value);
  for (const auto& [variable, value] : names) entry.set_names(variable, value);
  for (const auto& [variable, value] : dates) entry.set_date(variable, value);
  return entry;
}

// Authors taken in turn from a fixed list of family and given names, from
// `first` on, so that long author lists stay readable and each list has its
// own first author.
std::vector<Name> many_authors(std::size_t first, std::size_t count) {
  // The order of this table matters to callers, who pick their first author by index: 0 is Adams,
  // 6 is Lopez and 14 is Tate, matching the keys adams2015, lopez2017 and tate2020. A name
  // inserted ahead of them would shift those lists.
  static const std::pair<const char*, const char*> kPeople[] = {
      {"Adams", "Ben"},   {"Diaz", "Carla"},   {"Fox", "Erik"},     {"Hall", "Gina"},
      {"Jones", "Ivan"},  {"Lee", "Kara"},     {"Lopez", "Mark"},   {"Moss", "Nora"},
      {"Nash", "Owen"},   {"Ortiz", "Paula"},  {"Price", "Quinn"},  {"Quist", "Rosa"},
      {"Ross", "Simon"},  {"Shaw", "Tara"},    {"Tate", "Uma"},     {"Underwood", "Victor"},
      {"Vance", "Wendy"}, {"Walsh", "Xavier"}, {"Young", "Yara"},   {"Zeller", "Zack"},
      {"Abbott", "Amy"},
  };
  std::vector<Name> out;
  for (std::size_t i = 0; i < count; ++i) {
    // The index wraps around the 21 people. many_authors(14, 21) starts at Tate, reaches Abbott at
    // index 20 when i is 6, goes on with Adams when i is 7 and ends with Shaw at index 13, so each
    // person appears once. A count above 21 would repeat people within one list.
    const auto& [family, given] = kPeople[(first + i) % std::size(kPeople)];
    out.push_back(person(family, given));
  }
  return out;
}

// The order of the push_back calls is the order that entries exposes, and the first one,
// marsh2015, is also what entry falls back to. Keys have to be unique, because entry returns the
// first match and would hide a later duplicate.
std::vector<Entry> build() {
  // Names that need more than a family and a given part are completed here, before the entries
  // that use them. In CSL a non-dropping particle stays with the family name when the given name
  // is left out, giving "van Dijk", while a dropping one goes, giving "Laval".
  Name van_dijk = person("Dijk", "Anna");
  van_dijk.non_dropping_particle = "van";
  Name de_laval = person("Laval", "Pierre");
  de_laval.dropping_particle = "de";
  // The suffix is a field of its own, not part of the family name, so that it does not take part
  // in the family name and a style can place it separately.
  Name allen = person("Allen", "George");
  allen.suffix = "Jr.";

  std::vector<Entry> out;
  // Books.
  out.push_back(make("marsh2015", "book",
                     {{"title", "The Structure of Coastal Ecosystems"},
                      {"edition", "3"},
                      {"publisher", "Harbor Press"},
                      {"publisher-place", "Boston"}},
                     {{"author", {person("Marsh", "Ellen")}}}, {{"issued", on(2015)}}));
  // Has editors but no author, so a style that leads with the author must fall back to another
  // name variable. Two editors also call for the plural form of an editor label.
  out.push_back(make("ortega2009", "book",
                     {{"title", "Readings in Urban Planning"},
                      {"publisher", "Civic Books"},
                      {"publisher-place", "Chicago"}},
                     {{"editor", {person("Ortega", "Paul"), person("Berg", "Nina")}}},
                     {{"issued", on(2009)}}));
  // Carries a translator beside the author, a second name list that must not be mixed with the
  // first.
  out.push_back(make("lefort2012", "book",
                     {{"title", "The Quiet Revolution"},
                      {"publisher", "Meridian"},
                      {"publisher-place", "New York"}},
                     {{"author", {person("Lefort", "Henri")}},
                      {"translator", {person("Mills", "Clara")}}},
                     {{"issued", on(2012)}}));
  // The author is an institution, so the name has to come out whole wherever a style would invert
  // or abbreviate a person.
  out.push_back(make("who2018", "book",
                     {{"title", "Global Report on Nutrition"},
                      {"publisher", "WHO Press"},
                      {"publisher-place", "Geneva"}},
                     {{"author", {institution("World Health Organization")}}},
                     {{"issued", on(2018)}}));
  // Journal articles.
  out.push_back(make("reed2018", "article-journal",
                     {{"title", "Sediment Transport in Tidal Channels"},
                      {"container-title", "Journal of Coastal Research"},
                      {"volume", "34"},
                      {"issue", "2"},
                      {"page", "415-428"},
                      {"DOI", "10.2112/jcr-2018-0042"}},
                     {{"author", {person("Reed", "Samuel"), person("Chen", "Laura")}}},
                     {{"issued", on(2018)}}));
  // One author, with both a volume and an issue but no DOI, unlike the article before it.
  out.push_back(make("gonzalez2009", "article-journal",
                     {{"title", "Predator Diversity and Prey Abundance"},
                      {"container-title", "Ecology Letters"},
                      {"volume", "12"},
                      {"issue", "7"},
                      {"page", "1321-1329"}},
                     {{"author", {person("Gonzalez", "Maria")}}}, {{"issued", on(2009)}}));
  // Three authors, and a volume without an issue, so whatever punctuation a style puts around the
  // issue has to vanish with it.
  out.push_back(make("baker2013", "article-journal",
                     {{"title", "Spin Waves in Thin Films"},
                      {"container-title", "Physical Review B"},
                      {"volume", "88"},
                      {"page", "101-112"}},
                     {{"author", {person("Baker", "Tom"), person("Silva", "Ana"),
                                  person("Watanabe", "Kenji")}}},
                     {{"issued", on(2013)}}));
  // Chapters in edited books.
  out.push_back(make("green2020", "chapter",
                     {{"title", "Urban Heat Islands"},
                      {"container-title", "Handbook of Urban Climate"},
                      {"publisher", "Springer"},
                      {"publisher-place", "Cham"},
                      {"page", "55-78"}},
                     {{"author", {person("Green", "Rachel")}}, {"editor", {person("Park", "John")}}},
                     {{"issued", on(2020)}}));
  // Two editors, where the chapter before it has one, so that the singular and the plural editor
  // label are both covered.
  out.push_back(make("karim2014", "chapter",
                     {{"title", "Flood Risk Mapping"},
                      {"container-title", "Advances in Hydrology"},
                      {"publisher", "Wiley"},
                      {"publisher-place", "Hoboken"},
                      {"page", "201-230"}},
                     {{"author", {person("Karim", "Yusuf")}},
                      {"editor", {person("Stone", "Emma"), person("Li", "Wei")}}},
                     {{"issued", on(2014)}}));
  // Conference papers: one in proceedings, one only presented.
  out.push_back(make("kim2016", "paper-conference",
                     {{"title", "Fast Mesh Refinement"},
                      {"container-title", "Proceedings of the Meshing Roundtable"},
                      {"publisher", "ACM"},
                      {"publisher-place", "Seattle"},
                      {"page", "12-20"}},
                     {{"author", {person("Kim", "David"), person("Rossi", "Sofia")}}},
                     {{"issued", on(2016, 10)}}));
  // Has an event and its place but no container title, publisher or pages. The date stops at the
  // month, since on leaves the day at zero.
  out.push_back(make("liu2022", "paper-conference",
                     {{"title", "Aftershock Forecasting"},
                      {"event", "Annual Meeting of the Seismological Society"},
                      {"event-place", "Portland"}},
                     {{"author", {person("Liu", "Grace")}}}, {{"issued", on(2022, 4)}}));
  // Theses.
  out.push_back(make("whitfield2019", "thesis",
                     {{"title", "Models of Glacier Retreat"},
                      {"genre", "PhD dissertation"},
                      {"publisher", "University of Oslo"},
                      {"publisher-place", "Oslo"}},
                     {{"author", {person("Whitfield", "Laura")}}}, {{"issued", on(2019)}}));
  // The degree is text in the genre variable and the university is the publisher. The wording
  // differs from the other thesis, "MSc thesis" against "PhD dissertation", so a style cannot pass
  // with one fixed phrase.
  out.push_back(make("novak2017", "thesis",
                     {{"title", "Soil Carbon in Managed Forests"},
                      {"genre", "MSc thesis"},
                      {"publisher", "McGill University"},
                      {"publisher-place", "Montreal"}},
                     {{"author", {person("Novak", "Peter")}}}, {{"issued", on(2017)}}));
  // A report with a number.
  out.push_back(make("foster2011", "report",
                     {{"title", "Logistics of Disaster Relief"},
                      {"publisher", "RAND Corporation"},
                      {"publisher-place", "Santa Monica"},
                      {"number", "1204"}},
                     {{"author", {person("Foster", "Alan")}}}, {{"issued", on(2011)}}));
  // Web pages: one dated, one without a date.
  out.push_back(make("hart2021", "webpage",
                     {{"title", "How Tides Work"},
                      {"container-title", "Ocean Explorer"},
                      {"URL", "https://ocean.example.org/tides"}},
                     {{"author", {person("Hart", "Julia")}}},
                     {{"issued", on(2021, 3, 15)}, {"accessed", on(2023, 6, 2)}}));
  // Has an access date but no issued date, and its author and container title are the same text,
  // which matters to styles that leave out a site name equal to the author.
  out.push_back(make("odi-guide", "webpage",
                     {{"title", "Data Licensing Guide"},
                      {"container-title", "Open Data Institute"},
                      {"URL", "https://odi.example.org/guide"}},
                     {{"author", {institution("Open Data Institute")}}},
                     {{"accessed", on(2024, 1, 10)}}));
  // Missing fields: no date, no title, no publisher.
  out.push_back(make("webb-nodate", "book",
                     {{"title", "Letters from the Archive"},
                      {"publisher", "Folio"},
                      {"publisher-place", "London"}},
                     {{"author", {person("Webb", "Marcus")}}}, {}));
  // No title is set, so the container title directly follows the author and date. The single page
  // "7" is the counterpart to the page ranges elsewhere.
  out.push_back(make("cho2013", "article-journal",
                     {{"container-title", "Nature"},
                      {"volume", "501"},
                      {"issue", "7465"},
                      {"page", "7"}},
                     {{"author", {person("Cho", "Helen")}}}, {{"issued", on(2013)}}));
  // A title, an author and a year are all it has: with neither publisher nor place, the separators
  // that belong to them must not be left behind.
  out.push_back(make("lind2010", "book", {{"title", "Field Notes on Moss"}},
                     {{"author", {person("Lind", "Oscar")}}}, {{"issued", on(2010)}}));
  // Long author lists.
  out.push_back(make("adams2015", "article-journal",
                     {{"title", "Collective Motion in Starling Flocks"},
                      {"container-title", "Science"},
                      {"volume", "350"},
                      {"issue", "6265"},
                      {"page", "1200-1204"}},
                     {{"author", many_authors(0, 6)}}, {{"issued", on(2015)}}));
  // Eight authors, Lopez to Shaw, a length between the six of adams2015 and the twenty-one of
  // tate2020. Styles shorten author lists at different lengths, so the three entries can fall on
  // different sides of a limit.
  out.push_back(make("lopez2017", "article-journal",
                     {{"title", "Protein Folding in Living Cells"},
                      {"container-title", "Cell"},
                      {"volume", "170"},
                      {"issue", "4"},
                      {"page", "600-612"}},
                     {{"author", many_authors(6, 8)}}, {{"issued", on(2017)}}));
  // Uses the whole table of 21 names, starting from Tate and wrapping past its end.
  out.push_back(make("tate2020", "article-journal",
                     {{"title", "Outcomes of a Global Vaccine Trial"},
                      {"container-title", "The Lancet"},
                      {"volume", "395"},
                      {"issue", "10223"},
                      {"page", "497-506"}},
                     {{"author", many_authors(14, 21)}}, {{"issued", on(2020)}}));
  // The same author and year twice.
  out.push_back(make("hale-rivers", "book",
                     {{"title", "Rivers of Stone"}, {"publisher", "Granite"}, {"publisher-place", "Denver"}},
                     {{"author", {person("Hale", "Robert")}}}, {{"issued", on(2010)}}));
  // Differs from hale-rivers only in key and title. Sorted by title, "Bridges of Sand" comes
  // before "Rivers of Stone", the reverse of their order here, so a year suffix given by title
  // order differs from one given by list order.
  out.push_back(make("hale-bridges", "book",
                     {{"title", "Bridges of Sand"}, {"publisher", "Granite"}, {"publisher-place", "Denver"}},
                     {{"author", {person("Hale", "Robert")}}}, {{"issued", on(2010)}}));
  // The same family name with different given names in the same year.
  out.push_back(make("smith2019j", "article-journal",
                     {{"title", "Wind Loads on Towers"},
                      {"container-title", "Structural Safety"},
                      {"volume", "80"},
                      {"page", "1-9"}},
                     {{"author", {person("Smith", "James")}}}, {{"issued", on(2019)}}));
  // Shares the family name and the year with smith2019j. The initials J and O already differ, so
  // an initial is enough to tell the two apart.
  out.push_back(make("smith2019o", "article-journal",
                     {{"title", "Fatigue in Welded Joints"},
                      {"container-title", "Structural Safety"},
                      {"volume", "81"},
                      {"page", "10-19"}},
                     {{"author", {person("Smith", "Olivia")}}}, {{"issued", on(2019)}}));
  // Name particles and a suffix.
  out.push_back(make("vandijk2014", "book",
                     {{"title", "Water Management in the Delta"},
                      {"publisher", "Delta Press"},
                      {"publisher-place", "Delft"}},
                     {{"author", {van_dijk, de_laval}}}, {{"issued", on(2014)}}));
  // The only entry whose author has a suffix.
  out.push_back(make("allen1998", "book",
                     {{"title", "Memoirs of a Surveyor"}, {"publisher", "Prairie"}, {"publisher-place", "Omaha"}},
                     {{"author", {allen}}}, {{"issued", on(1998)}}));
  // Non-ASCII names and title.
  out.push_back(make("ostergard2016", "book",
                     {{"title", "Café Culture in Zürich"},
                      {"publisher", "Éditions Lumière"},
                      {"publisher-place", "Montréal"}},
                     {{"author", {person("Østergård", "Søren"), person("Ünal", "Zoë")}}},
                     {{"issued", on(2016)}}));
  // A second work of the first book's author, with a DOI.
  out.push_back(make("marsh2011", "article-journal",
                     {{"title", "Salt Marsh Dynamics"},
                      {"container-title", "Estuaries and Coasts"},
                      {"volume", "34"},
                      {"issue", "5"},
                      {"page", "879-893"},
                      {"DOI", "10.1000/ec.2011.34"}},
                     {{"author", {person("Marsh", "Ellen")}}}, {{"issued", on(2011)}}));
  return out;
}

}  // namespace corpus_build

// Initialisation of a local static happens once, even when threads race to the first call. The
// vector is const and never changed afterwards, so the returned span keeps pointing at live
// elements after this function returns.
std::span<const csl::Entry> entries() {
  static const std::vector<csl::Entry> kEntries = corpus_build::build();
  return kEntries;
}

// Searches in list order, which is cheap enough for a list this short. The reference points into
// the static vector, not at a copy, so a caller may hold on to it.
const csl::Entry& entry(std::string_view key) {
  for (const csl::Entry& item : entries()) {
    if (item.key() == key) return item;
  }
  // ADD_FAILURE marks the running test as failed but does not leave the function, so a value must
  // still be returned.
  ADD_FAILURE() << "no corpus entry " << key;
  // The first entry serves as a valid object to refer to, which lets the test run on after the
  // recorded failure. This relies on build never returning an empty list.
  return entries().front();
}

}  // namespace selvo::library::corpus
