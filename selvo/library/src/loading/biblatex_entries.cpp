// BibLaTeX entries into the entry model: fields inherited through
// `crossref` and `xdata` with BibLaTeX's default mappings, typed fields
// checked, the entry type and the fields mapped onto CSL's.

#include <algorithm>
#include <array>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "biblatex.hpp"
#include "biblatex_raw.hpp"

namespace selvo::library::loading {
namespace bib {
namespace {

// Compares against six ASCII characters, so no byte of a multi-byte UTF-8 character counts as a
// blank and the result does not depend on the locale.
bool bib_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// The result is a view into the caller's buffer. Callers that trim a temporary string must copy
// the result within the same statement, as check_fields and issued_date do.
std::string_view trimmed(std::string_view text) {
  while (!text.empty() && bib_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && bib_space(text.back())) text.remove_suffix(1);
  return text;
}

// False for empty text and for a sign, so std::stoi is not reached with "" by the callers that
// test this first. It does not bound the length: callers check the size themselves before
// converting.
bool all_digits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string lower_ascii(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// An exact, case-sensitive comparison. Slots that an initializer leaves unfilled, as in most rows
// of kMappings, are empty views and match nothing but an empty text.
template <std::size_t N>
bool one_of(std::string_view text, const std::array<std::string_view, N>& set) {
  return std::find(set.begin(), set.end(), text) != set.end();
}

// ---- Inheritance -----------------------------------------------------------------

// A field of an entry as resolved: its own or taken from a parent.
struct Field {
  std::string name;
  // Points into the RawEntry that wrote the field, even when it was handed down through several
  // parents. Error positions therefore lead to the parent's text, and the raw entries must outlive
  // every Field.
  const RawValue* value = nullptr;
  // Selects between CrossrefType and ValueType in value_error, and keeps check_fields from listing
  // a parent's malformed commands again for each child.
  bool inherited = false;
};

// Fields that belong to their entry alone.
constexpr std::array<std::string_view, 17> kNeverInherited = {
    "ids",     "crossref", "xref",          "entryset",        "entrysubtype", "execute",
    "label",   "options",  "presort",       "related",         "relatedoptions", "relatedstring",
    "relatedtype", "shorthand", "shorthandintro", "sortkey", "xdata"};

// A parent's title fields as the children of one kind of parent take them.
struct Mapping {
  std::array<std::string_view, 3> parents;
  std::array<std::string_view, 5> children;
  // "title" to `prefix` + "title", and subtitle and titleaddon alike.
  std::string_view prefix;
};

// No parent type stands in two rows, so the order of the rows does not matter; a new row that
// repeated a parent and child pair would be shadowed by the earlier one. For example, an
// inproceedings under a proceedings takes "title" as "booktitle", and an article under a
// periodical takes it as "journaltitle", the names EntryConverter reads for the container.
constexpr std::array<Mapping, 7> kMappings = {{
    {{"mvbook"}, {"book", "inbook", "bookinbook", "suppbook"}, "main"},
    {{"mvcollection", "mvreference"}, {"collection", "reference", "incollection", "inreference", "suppcollection"}, "main"},
    {{"mvproceedings"}, {"proceedings", "inproceedings"}, "main"},
    {{"book"}, {"inbook", "bookinbook", "suppbook"}, "book"},
    {{"collection", "reference"}, {"incollection", "inreference", "suppcollection"}, "book"},
    {{"proceedings"}, {"inproceedings"}, "book"},
    {{"periodical"}, {"article", "suppperiodical"}, "journal"},
}};

// Null means that the pair of types has no special treatment: the parent's fields are then taken
// under their own names, "title" and "shorttitle" included.
const Mapping* mapping_for(std::string_view parent, std::string_view child) {
  for (const Mapping& mapping : kMappings) {
    if (one_of(parent, mapping.parents) && one_of(child, mapping.children)) return &mapping;
  }
  return nullptr;
}

// Resolves entries on demand and keeps each result, so a parent shared by many children is worked
// out once. It holds a reference to the raw entries and pointers into them; they must neither move
// nor change while it is in use.
class Resolver {
 public:
  explicit Resolver(const std::vector<RawEntry>& entries) : entries_(entries), resolved_(entries.size()) {
    // emplace keeps the first entry when a key is repeated. A later entry with the same key is
    // still converted, but references to that key reach the first.
    for (std::size_t i = 0; i < entries.size(); ++i) index_.emplace(entries[i].key, i);
  }

  // The reference stays valid for the resolver's lifetime: resolved_ gets its full size in the
  // constructor, and the fields of a finished entry are not touched again.
  const std::vector<Field>& fields(std::size_t i) {
    resolve(i, 0);
    return resolved_[i].fields;
  }

 private:
  enum class State : std::uint8_t { Todo, Busy, Done };
  struct Resolved {
    State state = State::Todo;
    std::vector<Field> fields;
  };

  // Looks at the raw fields, not the resolved ones, because it is used to find the parents before
  // anything is merged. An entry thus follows the references it wrote itself; its parents follow
  // theirs when they are resolved in turn.
  static const RawValue* own(const RawEntry& entry, std::string_view name) {
    for (const RawField& field : entry.fields) {
      if (field.name == name) return &field.value;
    }
    return nullptr;
  }

  // The entries named by a field (a comma-separated list of keys) that exist.
  std::vector<std::size_t> named(const RawValue* value) const {
    // Keys that match no entry are dropped without an error. "a, b," with only b present gives the
    // index of b; the trailing comma leaves an empty rest, which ends the loop.
    std::vector<std::size_t> found;
    if (value == nullptr) return found;
    std::string_view rest = value->text;
    while (!rest.empty()) {
      const std::size_t comma = rest.find(',');
      const std::string_view key = trimmed(rest.substr(0, comma));
      if (const auto at = index_.find(std::string(key)); at != index_.end()) found.push_back(at->second);
      if (comma == std::string_view::npos) break;
      rest.remove_prefix(comma + 1);
    }
    return found;
  }

  // A parent that is being resolved (a cycle) or lies too deep lends
  // nothing.
  void resolve(std::size_t i, std::size_t depth) {
    // Holding this reference across the recursion is sound because resolved_ is not resized.
    Resolved& slot = resolved_[i];
    if (slot.state != State::Todo || depth > kBibMaxInheritanceDepth) return;
    // Must be set before any parent is visited, or a cycle would recurse until the depth limit.
    slot.state = State::Busy;
    const RawEntry& entry = entries_[i];
    std::vector<Field> fields;
    // The names already taken. Filling it in this order fixes the precedence: the entry's own
    // fields, then the xdata parents as listed, then the crossref parent. The first to supply a
    // name keeps it.
    std::unordered_set<std::string> names;
    const auto has = [&](const std::string& name) { return names.contains(name); };
    for (const RawField& field : entry.fields) {
      fields.push_back({field.name, &field.value, false});
      names.insert(field.name);
    }
    for (const std::size_t parent : named(own(entry, "xdata"))) {
      resolve(parent, depth + 1);
      if (resolved_[parent].state != State::Done) continue;
      // These are the parent's resolved fields, so what it inherited itself is passed on too.
      // Names are kept as they are; the title mappings apply to crossref alone.
      for (const Field& field : resolved_[parent].fields) {
        if (one_of(field.name, kNeverInherited) || has(field.name)) continue;
        fields.push_back({field.name, field.value, true});
        names.insert(field.name);
      }
    }
    for (const std::size_t parent : named(own(entry, "crossref"))) {
      resolve(parent, depth + 1);
      if (resolved_[parent].state != State::Done) continue;
      // Both types are the raw BibLaTeX ones, before any mapping onto CSL.
      const Mapping* mapping = mapping_for(entries_[parent].type, entry.type);
      for (const Field& field : resolved_[parent].fields) {
        if (one_of(field.name, kNeverInherited)) continue;
        std::vector<std::string> targets{field.name};
        if (mapping != nullptr) {
          // Under a mapping the parent's title names the container, so its short form would be
          // wrong as the short title of the child.
          if (field.name == "shorttitle") continue;
          if (field.name == "title" || field.name == "subtitle" || field.name == "titleaddon") {
            // Replaces the target instead of adding one: an inbook without a title gets
            // "booktitle" from its book, but the book's title does not become its own.
            targets = {std::string(mapping->prefix) + field.name};
          } else if (field.name == "author" && mapping->prefix == "book") {
            // The two targets are checked separately below. An inbook with its own author still
            // takes the book's author as "bookauthor"; one without an author takes it under both
            // names.
            targets = {"author", "bookauthor"};
          }
        }
        for (std::string& target : targets) {
          if (has(target)) continue;
          // The name has to be recorded before the next line moves the string away.
          names.insert(target);
          fields.push_back({std::move(target), field.value, true});
        }
      }
      // Reached after the first parent that could be resolved. In "x, b" with x unknown, named has
      // already dropped x, so b is the one used.
      break;  // one parent only
    }
    resolved_[i].fields = std::move(fields);
    // Marked last, since Done tells other entries that the field list is complete.
    resolved_[i].state = State::Done;
  }

  const std::vector<RawEntry>& entries_;
  std::vector<Resolved> resolved_;
  std::unordered_map<std::string, std::size_t> index_;
};

// ---- Typed fields ----------------------------------------------------------------

constexpr std::array<std::string_view, 8> kVerbatimFields = {"url", "doi", "eprint", "file", "verba", "verbb",
                                                             "verbc", "pdf"};
// The date fields that check_fields validates. The year, month and day fields are separate and are
// put together by issued_date.
constexpr std::array<std::string_view, 4> kDateFields = {"date", "urldate", "origdate", "eventdate"};
constexpr std::array<std::string_view, 7> kGenders = {"sf", "sm", "sn", "pf", "pm", "pn", "pp"};
constexpr std::array<std::string_view, 7> kPaginations = {"page", "column", "line", "verse",
                                                          "section", "paragraph", "none"};
constexpr std::array<std::string_view, 9> kEditorTypes = {"editor", "compiler", "founder", "continuator", "redactor",
                                                          "reviser", "collaborator", "organizer", "director"};
// Matching is exact, which is why both "UKenglish" and "ukenglish" are listed.
constexpr std::array<std::string_view, 76> kLanguageIds = {
    "american", "australian", "austrian", "naustrian", "basque", "bulgarian", "brazil", "brazilian", "british",
    "canadian", "catalan", "croatian", "czech", "danish", "dutch", "english", "estonian", "finnish", "french",
    "galician", "german", "ngerman", "greek", "hebrew", "hungarian", "icelandic", "italian", "latin", "latvian",
    "lithuanian", "magyar", "newzealand", "norsk", "norwegian", "nynorsk", "polish", "portuges", "portuguese",
    "romanian", "russian", "serbian", "slovak", "slovene", "slovenian", "spanish", "swedish", "swiss", "nswissgerman",
    "swissgerman", "turkish", "ukrainian", "UKenglish", "USenglish", "ukenglish", "usenglish", "afrikaans", "arabic",
    "belarusian", "chinese", "esperanto", "farsi", "persian", "hindi", "indonesian", "irish", "japanese", "korean",
    "macedonian", "malay", "mongolian", "scottish", "thai", "vietnamese", "welsh", "albanian", "armenian"};

// The order matters: month_number takes the index plus one as the month.
constexpr std::array<std::string_view, 12> kMonthNames = {"january", "february", "march", "april", "may", "june",
                                                          "july", "august", "september", "october", "november",
                                                          "december"};

// A month field: a number or an English month name (whole or its first
// three letters).
std::optional<BibValueError> month_number(std::string_view text, std::uint8_t& month) {
  if (all_digits(text)) {
    // More than two digits become 99, which is out of range, so std::stoi cannot overflow on a
    // long number. As a result "012" is refused while "01" and "1" both give January.
    const int n = text.size() > 2 ? 99 : std::stoi(std::string(text));
    if (n < 1 || n > 12) return BibValueError::MonthOutOfRange;
    month = static_cast<std::uint8_t>(n);
    return std::nullopt;
  }
  const std::string lower = lower_ascii(text);
  for (std::size_t m = 0; m < kMonthNames.size(); ++m) {
    // "Sep" is lowered to "sep" and matches index 8, giving 9. "sept" is neither a whole name nor
    // three letters long and ends in InvalidNumber. On any error `month` is left unchanged.
    if (lower == kMonthNames[m] || (lower.size() == 3 && kMonthNames[m].starts_with(lower))) {
      month = static_cast<std::uint8_t>(m + 1);
      return std::nullopt;
    }
  }
  return BibValueError::InvalidNumber;
}

// A page range whose side is missing ("-12", "12-" is an open end and
// fine) cannot be read as integers.
bool bad_page_range(std::string_view text) {
  // Each part between commas is looked at by itself: "3-5, -12" is refused for its second part.
  // Empty text and empty parts pass.
  std::string_view rest = text;
  while (!rest.empty()) {
    const std::size_t comma = rest.find(',');
    const std::string_view part = trimmed(rest.substr(0, comma));
    // \xE2 is the first byte of the en dash in UTF-8. The text has been through tex_to_unicode by
    // now, so a range may hold that dash instead of a hyphen. Position 0 alone matters: "12-" has
    // its dash at 2 and passes.
    const std::size_t dash = part.find_first_of("-\xE2");
    if (dash == 0) return true;
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  return false;
}

// ---- Conversion ------------------------------------------------------------------

struct TypeRow {
  std::string_view bib;
  std::string_view csl;
};

// Looked up by exact type name in csl_type; a type without a row becomes "document". Several
// BibLaTeX types share one CSL type, so run goes back to entry_.type where the difference still
// counts.
constexpr std::array<TypeRow, 46> kTypes = {{
    {"article", "article-journal"}, {"book", "book"}, {"mvbook", "book"}, {"bookinbook", "chapter"},
    {"inbook", "chapter"}, {"suppbook", "chapter"}, {"incollection", "chapter"}, {"suppcollection", "chapter"},
    {"collection", "book"}, {"mvcollection", "book"}, {"proceedings", "book"}, {"mvproceedings", "book"},
    {"inproceedings", "paper-conference"}, {"conference", "paper-conference"}, {"thesis", "thesis"},
    {"phdthesis", "thesis"}, {"mastersthesis", "thesis"}, {"online", "webpage"}, {"www", "webpage"},
    {"electronic", "webpage"}, {"report", "report"}, {"techreport", "report"}, {"manual", "report"},
    {"misc", "document"}, {"booklet", "pamphlet"}, {"periodical", "periodical"}, {"suppperiodical", "article-journal"},
    {"patent", "patent"}, {"reference", "book"}, {"mvreference", "book"}, {"inreference", "entry-encyclopedia"},
    {"dataset", "dataset"}, {"software", "software"}, {"unpublished", "manuscript"}, {"letter", "personal_communication"},
    {"music", "song"}, {"audio", "song"}, {"video", "motion_picture"}, {"movie", "motion_picture"},
    {"artwork", "graphic"}, {"image", "graphic"}, {"legislation", "legislation"}, {"jurisdiction", "legal_case"},
    {"standard", "standard"}, {"review", "review"}, {"performance", "performance"},
}};

// The genre that a thesis or report type names (BibLaTeX's localisation
// keys), or the text itself.
std::string genre_text(std::string_view type) {
  static constexpr std::pair<std::string_view, std::string_view> kGenres[] = {
      {"phdthesis", "PhD thesis"},         {"mathesis", "Master's thesis"},   {"mastersthesis", "Master's thesis"},
      {"candthesis", "Candidate thesis"},  {"bathesis", "Bachelor's thesis"}, {"techreport", "Technical report"},
      {"resreport", "Research report"},    {"software", "Computer software"}, {"datacd", "CD-ROM"},
      {"audiocd", "Audio CD"},             {"patent", "Patent"}};
  for (const auto& [key, text] : kGenres) {
    if (type == key) return std::string(text);
  }
  return std::string(type);
}

// Fields that become a CSL variable as they are.
constexpr std::pair<std::string_view, std::string_view> kPlainFields[] = {
    {"shorttitle", "title-short"}, {"shortjournal", "container-title-short"}, {"series", "collection-title"},
    {"eventtitle", "event-title"}, {"venue", "event-place"},    {"volume", "volume"},
    {"volumes", "number-of-volumes"}, {"pages", "page"},        {"pagetotal", "number-of-pages"},
    {"chapter", "chapter-number"},  {"edition", "edition"},      {"version", "version"},
    {"doi", "DOI"},                 {"url", "URL"},              {"isbn", "ISBN"},
    {"issn", "ISSN"},               {"pmid", "PMID"},            {"pmcid", "PMCID"},
    {"note", "note"},               {"abstract", "abstract"},    {"keywords", "keyword"},
    {"language", "language"}};

// Turns one entry with its resolved fields into a csl::Entry. It holds references only, so it is
// made and run within one statement. Each call of run would append the entry's errors again.
class EntryConverter {
 public:
  EntryConverter(const RawEntry& entry, const std::vector<Field>& fields, std::vector<BibError>& errors)
      : entry_(entry), fields_(fields), errors_(errors) {}

  csl::Entry run() {
    // Errors do not stop the conversion. They are gathered for all entries, and read_biblatex
    // discards the converted entries if there are any.
    check_fields();
    const std::string type = csl_type();
    csl::Entry out(entry_.key, type);
    // For serials `number` is the issue of the journal; for other types it is a number of the work
    // itself or its place in a series.
    const bool serial = type == "article-journal" || type == "article-magazine" ||
                        type == "article-newspaper" || type == "periodical";
    const bool issuer = type == "report" || type == "thesis";

    for (const auto& [bib, variable] : {std::pair{"author", "author"}, {"editor", "editor"},
                                        {"translator", "translator"}, {"bookauthor", "container-author"}}) {
      // Names are passed on as TeX because parse_names needs the braces: they keep an " and "
      // inside one name from splitting it.
      if (const Field* field = find(bib)) out.set_names(variable, parse_names(field->value->text));
    }
    out.set_text("title", joined("title", "subtitle"));
    std::string container = joined("journaltitle", "journalsubtitle");
    if (container.empty()) container = text("journal");
    if (container.empty()) container = joined("booktitle", "booksubtitle");
    // The container falls back from journal to book to multi-volume title. A book is excluded from
    // the last step, so its `maintitle` does not become a container.
    if (container.empty() && type != "book") container = joined("maintitle", "mainsubtitle");
    out.set_text("container-title", std::move(container));
    for (const auto& [bib, variable] : kPlainFields) out.set_text(variable, text(bib));
    std::string number = text("number");
    std::string issue = text("issue");
    if (serial) {
      // `number` wins when both are given: number 4 with issue "Spring" gives "4", and "Spring" is
      // dropped.
      out.set_text("issue", number.empty() ? std::move(issue) : std::move(number));
    } else {
      out.set_text("issue", std::move(issue));
      // A book with series and number 12 gets collection-number 12. A report or thesis keeps its
      // number as "number" even within a series, since there it identifies the document.
      const bool in_series = !text("series").empty() && !issuer;
      out.set_text(in_series ? "collection-number" : "number", std::move(number));
    }
    std::string publisher = text("publisher");
    if (publisher.empty() && issuer) {
      // Tried in this order, and the first that is not empty wins. Types other than reports and
      // theses fall back to `organization` alone.
      for (const char* name : {"institution", "school", "organization"}) {
        if (publisher.empty()) publisher = text(name);
      }
    }
    if (publisher.empty() && !issuer) publisher = text("organization");
    out.set_text("publisher", std::move(publisher));
    std::string place = text("location");
    if (place.empty()) place = text("address");
    out.set_text("publisher-place", std::move(place));
    std::string annote = text("annotation");
    if (annote.empty()) annote = text("annote");
    out.set_text("annote", std::move(annote));
    std::string genre = text("type");
    if (!genre.empty()) {
      genre = genre_text(genre);
    } else if (entry_.type == "phdthesis" || entry_.type == "mastersthesis") {
      genre = genre_text(entry_.type);
    }
    out.set_text("genre", std::move(genre));
    if (auto issued = issued_date()) out.set_date("issued", std::move(*issued));
    for (const auto& [bib, variable] :
         {std::pair{"urldate", "accessed"}, {"origdate", "original-date"}, {"eventdate", "event-date"}}) {
      if (const Field* field = find(bib)) {
        // A date that does not parse is left out here without an error; check_fields is the place
        // that records it.
        if (auto date = parse_date(tex_to_unicode(field->value->text))) out.set_date(variable, std::move(*date));
      }
    }
    return out;
  }

 private:
  // The first match wins. Own fields come before inherited ones in the list, as Resolver builds
  // it.
  const Field* find(std::string_view name) const {
    for (const Field& field : fields_) {
      if (field.name == name) return &field;
    }
    return nullptr;
  }

  std::string text(std::string_view name) const {
    const Field* field = find(name);
    if (field == nullptr) return {};
    // Verbatim fields skip the TeX conversion, which would alter characters that belong to a URL
    // or DOI; only the blanks around them are removed.
    if (one_of(name, kVerbatimFields)) return std::string(trimmed(field->value->text));
    // No problem list is passed, because check_fields has already recorded the malformed commands
    // and they would otherwise be reported twice.
    return tex_to_unicode(field->value->text);
  }

  // "Title: Subtitle".
  std::string joined(std::string_view main, std::string_view sub) const {
    std::string out = text(main);
    const std::string rest = text(sub);
    // The separator needs both parts; a subtitle without a main title is returned alone.
    if (!out.empty() && !rest.empty()) out += ": ";
    return out + rest;
  }

  std::string csl_type() const {
    // `entrysubtype` is in kNeverInherited, so this is the entry's own. Its case is ignored, and
    // it has an effect on articles alone.
    const std::string subtype = lower_ascii(text("entrysubtype"));
    if (entry_.type == "article" && subtype == "magazine") return "article-magazine";
    if (entry_.type == "article" && subtype == "newspaper") return "article-newspaper";
    for (const TypeRow& row : kTypes) {
      if (row.bib == entry_.type) return std::string(row.csl);
    }
    return "document";
  }

  void value_error(const Field& field, BibValueError error) {
    // The range covers the whole value where it was written. A parent article with month 13 and
    // two children that inherit it yields one ValueType and two CrossrefType errors, all over the
    // same bytes.
    errors_.push_back({.kind = field.inherited ? BibError::Kind::CrossrefType : BibError::Kind::ValueType,
                       .value = error,
                       .start = field.value->start,
                       .end = field.value->end});
  }

  // Malformed commands in the entry's own fields; typed fields, own or
  // inherited.
  void check_fields() {
    for (const Field& field : fields_) {
      const bool verbatim = one_of(field.name, kVerbatimFields);
      if (!field.inherited && !verbatim) {
        std::vector<TexProblem> problems;
        (void)tex_to_unicode(field.value->text, &problems);
        for (const TexProblem& problem : problems) {
          // The offsets count within the field's text, which may be joined from several pieces;
          // file_offset turns them into positions in the text read.
          errors_.push_back({.kind = BibError::Kind::MalformedCommand,
                             .start = field.value->file_offset(problem.start),
                             .end = field.value->file_offset(problem.end)});
        }
      }
      if (verbatim) continue;
      // The copy is needed: trimmed returns a view into a temporary that ends with this statement.
      const std::string value(trimmed(tex_to_unicode(field.value->text)));
      if (one_of(field.name, kDateFields)) {
        if (auto date = parse_date(value); !date) value_error(field, date.error());
      } else if (field.name == "month") {
        std::uint8_t month = 0;
        if (auto error = month_number(value, month)) value_error(field, *error);
      } else if (field.name == "day") {
        if (!all_digits(value)) {
          value_error(field, BibValueError::InvalidNumber);
        } else if (value.size() > 2 || std::stoi(value) < 1 || std::stoi(value) > 31) {
          value_error(field, BibValueError::DayOutOfRange);
        }
      } else if (field.name == "gender") {
        if (!one_of(std::string_view(value), kGenders)) value_error(field, BibValueError::UnknownGender);
      } else if (field.name == "pagination" || field.name == "bookpagination") {
        if (!one_of(std::string_view(value), kPaginations)) value_error(field, BibValueError::UnknownPagination);
      } else if (field.name == "editortype" || field.name == "editoratype" || field.name == "editorbtype" ||
                 field.name == "editorctype") {
        if (!one_of(std::string_view(value), kEditorTypes)) value_error(field, BibValueError::UnknownEditorType);
      } else if (field.name == "langid") {
        if (!one_of(std::string_view(value), kLanguageIds)) value_error(field, BibValueError::UnknownLanguageId);
      } else if (field.name == "pages") {
        if (bad_page_range(value)) value_error(field, BibValueError::InvalidIntegerRange);
      }
    }
  }

  // `date`, else `year` (a number, or free text kept as it is), `month`
  // and `day`.
  std::optional<csl::Date> issued_date() const {
    // A `date` that is present decides alone: if it does not parse, `year` is not tried in its
    // place.
    if (const Field* field = find("date")) {
      auto date = parse_date(tex_to_unicode(field->value->text));
      if (date) return std::move(*date);
      return std::nullopt;
    }
    const std::string year(trimmed(text("year")));
    if (year.empty()) return std::nullopt;
    csl::Date date;
    // The sign is set aside just for the digit test, so "-44" passes and gives the year -44. A
    // lone "-" leaves no digits and is kept as literal text, as "forthcoming" would be.
    const std::string_view digits = year.front() == '-' ? std::string_view(year).substr(1) : std::string_view(year);
    // Nine digits reach at most 999999999, which fits std::int32_t. Longer numbers stay literal.
    if (!all_digits(digits) || digits.size() > 9) {
      date.literal = year;
      return date;
    }
    date.start.year = static_cast<std::int32_t>(std::stol(year));
    std::uint8_t month = 0;
    // month_number returns an error or nothing, so the negation means success. The day is read
    // within this branch, which means that a date never has a day without a month.
    if (const std::string m(trimmed(text("month"))); !m.empty() && !month_number(m, month)) {
      date.start.month = month;
      const std::string day(trimmed(text("day")));
      if (all_digits(day) && day.size() <= 2 && std::stoi(day) >= 1 && std::stoi(day) <= 31) {
        date.start.day = static_cast<std::uint8_t>(std::stoi(day));
      }
    }
    return date;
  }

  const RawEntry& entry_;
  const std::vector<Field>& fields_;
  std::vector<BibError>& errors_;
};

}  // namespace

std::vector<csl::Entry> convert_entries(const std::vector<RawEntry>& entries, std::vector<BibError>& errors) {
  // One resolver serves all entries, so parents are shared between them.
  Resolver resolver(entries);
  std::vector<csl::Entry> out;
  out.reserve(entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    // Skipped as output only: the resolver has indexed these entries, and their fields still reach
    // the entries that refer to them.
    if (entries[i].type == "xdata" || entries[i].type == "set") continue;
    out.push_back(EntryConverter(entries[i], resolver.fields(i), errors).run());
  }
  return out;
}

}  // namespace bib

utils::Expected<std::vector<csl::Entry>, std::vector<BibError>> read_biblatex(std::string_view text) {
  std::vector<BibError> errors;
  // `raw` must stay alive and unchanged during the conversion, which works with pointers into it.
  // Syntax errors do not end the reading here, so errors in typed fields are reported in the same
  // run.
  std::vector<bib::RawEntry> raw = bib::parse_entries(text, errors);
  std::vector<csl::Entry> entries = bib::convert_entries(raw, errors);
  if (errors.empty()) return entries;
  // Errors arrive in two passes, and those of inherited fields point at the parent's text, so they
  // are not yet in text order. The stable sort keeps syntax errors ahead of conversion errors that
  // start at the same byte.
  std::stable_sort(errors.begin(), errors.end(),
                   [](const BibError& a, const BibError& b) { return a.start < b.start; });
  return utils::unexpected(std::move(errors));
}

}  // namespace selvo::library::loading
