// The YAML bibliography format over the YAML reader's document: each entry
// mapping becomes an entry of the model, with its parents folded in.

#include "yaml_bibliography.hpp"

#include <libfyaml.h>

#include <algorithm>
#include <array>
#include <optional>
#include <string>

#include <fmt/format.h>

#include "yaml_core.hpp"

namespace selvo::library::loading {
namespace {

// Nodes the reader may visit, aliases counted at each use: an alias of a
// list of aliases multiplies, and a small file could stand for billions.
constexpr std::uint64_t kYamlBibliographyMaxNodes = std::uint64_t{1} << 21;

// Changes the bytes A to Z only, so multi-byte UTF-8 sequences pass through unaltered.
std::string ascii_lowered(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// The result is a view into `text` and lives no longer than it does. Line breaks are not trimmed,
// only spaces and tabs.
std::string_view blank_trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// Left the type as written in the file, right the type given to the entry. The left names must be
// lower case, because the lookup compares them with the lowered text of the field.
constexpr std::pair<std::string_view, std::string_view> kYamlTypes[] = {
    {"article", "article-journal"}, {"book", "book"}, {"chapter", "chapter"}, {"thesis", "thesis"},
    {"web", "webpage"}, {"report", "report"}, {"proceedings", "book"}, {"conference", "paper-conference"},
    {"periodical", "periodical"}, {"newspaper", "article-newspaper"}, {"misc", "document"},
    {"generic", "document"}, {"anthology", "book"}, {"anthos", "chapter"}, {"artwork", "graphic"},
    {"audio", "song"}, {"blog", "post-weblog"}, {"case", "legal_case"}, {"entry", "entry"},
    {"legislation", "legislation"}, {"manuscript", "manuscript"}, {"patent", "patent"},
    {"performance", "performance"}, {"reference", "book"}, {"repository", "software"}, {"video", "motion_picture"},
};

// Variables an entry takes from its parent when it lacks them.
constexpr std::array<std::string_view, 13> kInheritedTexts = {
    "volume", "issue", "publisher", "publisher-place", "page", "edition", "ISSN", "ISBN",
    "number-of-volumes", "collection-number", "event-title", "event-place", "language"};

// Looks at the first byte alone and knows ASCII letters only.
bool is_lower_word(std::string_view word) { return !word.empty() && word.front() >= 'a' && word.front() <= 'z'; }

// The loop runs one step past the last character so that a word ending the text is pushed too.
// Runs of blanks yield no empty words, because a word needs `i > start`. The words are views into
// `text`.
std::vector<std::string_view> blank_words(std::string_view text) {
  std::vector<std::string_view> words;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || text[i] == ' ' || text[i] == '\t') {
      if (i > start) words.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  return words;
}

// Joins the half-open range [from, to) with single spaces; an empty range gives an empty string,
// which is how a name without a particle comes out.
std::string joined_words(const std::vector<std::string_view>& words, std::size_t from, std::size_t to) {
  std::string out;
  for (std::size_t i = from; i < to; ++i) {
    if (!out.empty()) out += ' ';
    out += words[i];
  }
  return out;
}

// "Family, Given", "Family, Given, Suffix" or "Given Family"; leading
// lower-case words of the family name are its particle.
csl::Name name_from_text(std::string_view text) {
  csl::Name name;
  std::string_view family = text;
  // With a comma the family name comes first: "van Beethoven, Ludwig" gives the particle "van",
  // the family "Beethoven" and the given name "Ludwig". The last word of the family part is kept
  // out of the particle even when it is lower case, so the family is not emptied by it.
  if (const std::size_t comma = text.find(','); comma != std::string_view::npos) {
    family = blank_trimmed(text.substr(0, comma));
    std::string_view rest = text.substr(comma + 1);
    if (const std::size_t second = rest.find(','); second != std::string_view::npos) {
      // Whatever follows the second comma is the suffix, further commas included.
      name.suffix = std::string(blank_trimmed(rest.substr(second + 1)));
      rest = rest.substr(0, second);
    }
    name.given = std::string(blank_trimmed(rest));
    const std::vector<std::string_view> words = blank_words(family);
    std::size_t particle = 0;
    while (particle + 1 < words.size() && is_lower_word(words[particle])) ++particle;
    name.non_dropping_particle = joined_words(words, 0, particle);
    name.family = joined_words(words, particle, words.size());
    return name;
  }
  const std::vector<std::string_view> words = blank_words(text);
  if (words.empty()) return name;
  // The particle is the run of lower-case words right before the last word;
  // the first word is a given name all the same.
  std::size_t particle_start = words.size() - 1;
  while (particle_start > 1 && is_lower_word(words[particle_start - 1])) --particle_start;
  // For "Ludwig van Beethoven" the particle starts at index 1, which gives "Ludwig", "van" and
  // "Beethoven". A single word has its start at index 0, so both ranges are empty and the word
  // becomes the family name.
  name.given = joined_words(words, 0, particle_start);
  name.non_dropping_particle = joined_words(words, particle_start, words.size() - 1);
  name.family = std::string(words.back());
  return name;
}

// Splits the text at its minus signs into at most three numbers and range-checks them afterwards.
// "-0044-03" loses its leading minus, splits into 44 and 3, and becomes year -44, month 3. Parts
// that are not given are left as the date type initialises them.
std::optional<csl::Date> date_from_text(std::string_view text) {
  text = blank_trimmed(text);
  bool negative = false;
  // The sign has to go before the split, which would otherwise see an empty first part and reject
  // the date.
  if (text.starts_with('-')) {
    negative = true;
    text.remove_prefix(1);
  }
  std::array<std::uint32_t, 3> parts{};
  std::size_t count = 0;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size() && text[i] != '-') continue;
    const std::string_view digits = text.substr(start, i - start);
    // Zero stands for a free width, used for the year; month and day need exactly two digits, so
    // "2021-3" is refused.
    const std::size_t width = count == 0 ? 0 : 2;
    // A fourth part, an empty part (as in "2021-" or an empty text) and any non-digit are refused
    // here. The limit of nine digits keeps the largest year, 999999999, within a signed 32-bit
    // integer and lets `std::stoul` succeed.
    if (count == 3 || digits.empty() || digits.size() > 9 || (width != 0 && digits.size() != width) ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
      return std::nullopt;
    }
    parts[count++] = static_cast<std::uint32_t>(std::stoul(std::string(digits)));
    start = i + 1;
  }
  csl::Date date;
  date.start.year = negative ? -static_cast<std::int32_t>(parts[0]) : static_cast<std::int32_t>(parts[0]);
  if (count > 1) {
    if (parts[1] < 1 || parts[1] > 12) return std::nullopt;
    date.start.month = static_cast<std::uint8_t>(parts[1]);
  }
  if (count > 2) {
    if (parts[2] < 1 || parts[2] > 31) return std::nullopt;
    date.start.day = static_cast<std::uint8_t>(parts[2]);
  }
  return date;
}

// Walks the document tree with one error slot and one visit counter for the whole run. Methods
// report failure by an empty optional or `false` after calling `fail`, and callers stop at once.
// Nodes go through `deref` before their kind is tested, because an alias is none of scalar,
// sequence or mapping.
class BibYamlReader {
 public:
  std::optional<LoadError> error;

  // On an error the entries read so far are still returned, so the caller has to look at `error`
  // before using them.
  std::vector<csl::Entry> read(fy_node* root) {
    std::vector<csl::Entry> entries;
    root = deref(root);
    // `deref` returns null both for an absent root and for a failure; either way there is nothing
    // to read, and `error` tells the two apart.
    if (root == nullptr || error) return entries;
    if (fy_node_is_scalar(root)) {
      // An empty document or a bare null has no entries.
      const auto text = yaml_scalar_text(root);
      if (text && (text->empty() || *text == "~" || *text == "null")) return entries;
    }
    if (!fy_node_is_mapping(root)) {
      fail(root, nullptr, fmt::format("invalid type: {}, expected a mapping of citation keys to entries", kind(root)));
      return entries;
    }
    // The iterator of libfyaml has to start as null; the library advances it with each call.
    void* iter = nullptr;
    while (fy_node_pair* pair = fy_node_mapping_iterate(root, &iter)) {
      fy_node* key = deref(fy_node_pair_key(pair));
      if (error) return entries;
      const auto name = text_of(key, nullptr);
      if (!name) return entries;
      // The value is handed over as it stands, since `read_entry` follows aliases itself. The
      // citation key serves as the fallback position for errors about the entry.
      auto entry = read_entry(fy_node_pair_value(pair), key, *name, true, 0);
      if (!entry) return entries;
      entries.push_back(std::move(*entry));
    }
    return entries;
  }

 private:
  // Names the node for "invalid type" messages; what is neither null, sequence nor mapping is
  // called a string.
  static std::string_view kind(fy_node* node) {
    if (node == nullptr) return "null";
    if (fy_node_is_sequence(node)) return "sequence";
    if (fy_node_is_mapping(node)) return "map";
    return "string";
  }

  // Errors stand at the node, or at its key when the node has no token of
  // its own (a collection, or nothing).
  void fail(fy_node* node, fy_node* key, std::string detail) {
    // The first error wins, so a later failure on the way out cannot replace the more exact one.
    if (error) return;
    fy_token* token = node != nullptr && fy_node_is_scalar(node) ? fy_node_get_scalar_token(node) : nullptr;
    if (token == nullptr && key != nullptr && fy_node_is_scalar(key)) token = fy_node_get_scalar_token(key);
    error = format_yaml_error(yaml_token_position(token), detail);
  }

  // Follows aliases and counts the visit.
  fy_node* deref(fy_node* node) {
    // The counter covers the whole document and is not reset between entries, so aliases that
    // multiply across entries are bounded too. 2097152 visits are allowed and the next one fails.
    if (++visited_ > kYamlBibliographyMaxNodes) {
      fail(nullptr, nullptr, fmt::format("the bibliography expands to more than {} nodes", kYamlBibliographyMaxNodes));
      return nullptr;
    }
    for (int hops = 0; node != nullptr && fy_node_is_alias(node); ++hops) {
      fy_node* target = fy_node_resolve_alias(node);
      // The hop limit ends a chain of aliases that leads back into itself, which would otherwise
      // keep this loop running.
      if (target == nullptr || hops > 64) {
        fail(node, nullptr, "unknown or recursive alias");
        return nullptr;
      }
      node = target;
    }
    return node;
  }

  // Every empty result comes with `error` set, so callers can return without a message of their
  // own. Numbers and dates arrive here as their scalar text; a missing node is refused.
  std::optional<std::string> text_of(fy_node* node, fy_node* key) {
    if (node == nullptr || !fy_node_is_scalar(node)) {
      fail(node, key, fmt::format("invalid type: {}, expected a string", kind(node)));
      return std::nullopt;
    }
    auto text = yaml_scalar_text(node);
    if (!text) fail(node, key, "invalid scalar text");
    return text;
  }

  // The pairs of a mapping with lower-cased keys, values followed.
  template <class F>
  bool each_field(fy_node* node, fy_node* key, F&& f) {
    if (node == nullptr || !fy_node_is_mapping(node)) {
      fail(node, key, fmt::format("invalid type: {}, expected a map", kind(node)));
      return false;
    }
    void* iter = nullptr;
    while (fy_node_pair* pair = fy_node_mapping_iterate(node, &iter)) {
      fy_node* field_key = deref(fy_node_pair_key(pair));
      if (error) return false;
      const auto name = text_of(field_key, key);
      if (!name) return false;
      fy_node* value = deref(fy_node_pair_value(pair));
      // A null value alone is no failure here, hence the test of `error` and not of `value`.
      if (error) return false;
      if (!f(ascii_lowered(*name), value, field_key)) return false;
    }
    return true;
  }

  // A node or a list of nodes, each handed to `f`.
  template <class F>
  bool each_item(fy_node* node, fy_node* key, F&& f) {
    // A single node is treated like a list of one, and a null node goes to `f` as well, which has
    // to refuse it. An empty list succeeds without calling `f`. Lists inside the list are not
    // flattened.
    if (node == nullptr || !fy_node_is_sequence(node)) return f(node);
    void* iter = nullptr;
    while (fy_node* item = fy_node_sequence_iterate(node, &iter)) {
      fy_node* value = deref(item);
      // `error` is tested first because a failed `deref` yields null, which `f` would take for an
      // empty item.
      if (error || !f(value)) return false;
    }
    (void)key;
    return true;
  }

  // The mapping form takes its parts as they are: a "van" inside `name` stays in the family name,
  // whereas the text form is split by `name_from_text`.
  std::optional<csl::Name> name(fy_node* node, fy_node* key) {
    if (node != nullptr && fy_node_is_mapping(node)) {
      csl::Name out;
      const bool ok = each_field(node, key, [&](const std::string& field, fy_node* value, fy_node* at) {
        // Read before the field is matched, so an unknown field is ignored but must still be a
        // scalar.
        auto text = text_of(value, at);
        if (!text) return false;
        if (field == "name") out.family = *text;
        if (field == "given-name") out.given = *text;
        if (field == "prefix") out.non_dropping_particle = *text;
        if (field == "suffix") out.suffix = *text;
        return true;
      });
      if (!ok) return std::nullopt;
      if (out.family.empty()) {
        fail(node, key, "missing field `name`");
        return std::nullopt;
      }
      return out;
    }
    auto text = text_of(node, key);
    if (!text) return std::nullopt;
    return name_from_text(*text);
  }

  // The list is all or nothing: one bad name discards the others and fails the field.
  std::optional<std::vector<csl::Name>> names(fy_node* node, fy_node* key) {
    std::vector<csl::Name> out;
    const bool ok = each_item(node, key, [&](fy_node* item) {
      auto one = name(item, key);
      if (one) out.push_back(std::move(*one));
      return one.has_value();
    });
    if (!ok) return std::nullopt;
    return out;
  }

  // Two different failures end here: a node that is not text, reported by `text_of`, and text that
  // is no date, reported with the text quoted.
  std::optional<csl::Date> date(fy_node* node, fy_node* key) {
    auto text = text_of(node, key);
    if (!text) return std::nullopt;
    auto parsed = date_from_text(*text);
    if (!parsed) fail(node, key, fmt::format("invalid date `{}`, expected YYYY, YYYY-MM or YYYY-MM-DD", *text));
    return parsed;
  }

  // A text field, or one of the mappings some fields allow: `{value, ...}`
  // handed to `f` with its lower-cased keys.
  template <class F>
  bool text_or_map(fy_node* node, fy_node* key, std::string& value, F&& f) {
    if (node != nullptr && fy_node_is_mapping(node)) return each_field(node, key, std::forward<F>(f));
    auto text = text_of(node, key);
    if (!text) return false;
    value = std::move(*text);
    return true;
  }

  // Reads the fields into the entry in file order, sets the parents aside, and completes the entry
  // once the mapping is done. Parents come back through the same method with an empty citation key
  // and `top` false, which frees them from naming a type.
  std::optional<csl::Entry> read_entry(fy_node* node, fy_node* key, std::string citation_key, bool top,
                                       std::size_t depth) {
    node = deref(node);
    if (error) return std::nullopt;
    // A top entry has depth 0 and its parent depth 1, so a chain of 16 parents is read and the
    // 17th fails.
    if (depth > kYamlBibliographyMaxParents) {
      fail(node, key, "recursion limit exceeded");
      return std::nullopt;
    }
    // "document" remains the type of a parent that names none.
    csl::Entry out(std::move(citation_key), "document");
    bool typed = false;
    std::vector<csl::Entry> parents;
    const bool ok = each_field(node, key, [&](const std::string& field, fy_node* value, fy_node* at) {
      std::string text;
      if (field == "type") {
        // A mapping is let through here but leaves `text` empty, which matches no row of the type
        // table.
        if (!text_or_map(value, at, text, [](auto&&...) { return true; })) return false;
        const std::string lowered = ascii_lowered(text);
        for (const auto& [yaml, csl] : kYamlTypes) {
          if (yaml == lowered) {
            out.set_type(std::string(csl));
            typed = true;
          }
        }
        if (!typed) {
          fail(value, at, fmt::format("unknown entry type `{}`", text));
          return false;
        }
        return true;
      }
      if (field == "author" || field == "editor") {
        auto list = names(value, at);
        if (!list) return false;
        out.set_names(field, std::move(*list));
        return true;
      }
      if (field == "date") {
        auto parsed = date(value, at);
        if (!parsed) return false;
        out.set_date("issued", std::move(*parsed));
        return true;
      }
      if (field == "parent") {
        // Parents are only collected at this point. Folding them in right away would make the
        // result depend on whether `parent` stands before or after the entry's own fields.
        return each_item(value, at, [&](fy_node* item) {
          auto parent = read_entry(item, at, std::string(), false, depth + 1);
          if (parent) parents.push_back(std::move(*parent));
          return parent.has_value();
        });
      }
      if (field == "title") {
        std::string short_title;
        const bool read = text_or_map(value, at, text, [&](const std::string& part, fy_node* v, fy_node* k) {
          auto t = text_of(v, k);
          if (!t) return false;
          // `text` is the string passed to `text_or_map`, so the plain and the mapping form meet
          // in it.
          if (part == "value") text = std::move(*t);
          if (part == "short") short_title = std::move(*t);
          return true;
        });
        if (!read) return false;
        out.set_text("title", std::move(text));
        out.set_text("title-short", std::move(short_title));
        return true;
      }
      if (field == "publisher") {
        std::string place;
        const bool read = text_or_map(value, at, text, [&](const std::string& part, fy_node* v, fy_node* k) {
          auto t = text_of(v, k);
          if (!t) return false;
          if (part == "name") text = std::move(*t);
          if (part == "location") place = std::move(*t);
          return true;
        });
        if (!read) return false;
        out.set_text("publisher", std::move(text));
        // The place may also come from a `location` field next to the publisher; a publisher
        // without a location must not overwrite it with empty text.
        if (!place.empty()) out.set_text("publisher-place", std::move(place));
        return true;
      }
      if (field == "url") {
        std::optional<csl::Date> accessed;
        const bool read = text_or_map(value, at, text, [&](const std::string& part, fy_node* v, fy_node* k) {
          // The date goes through `date` and its format check; the other parts are read as text.
          if (part == "date") {
            accessed = date(v, k);
            return accessed.has_value();
          }
          auto t = text_of(v, k);
          if (!t) return false;
          if (part == "value") text = std::move(*t);
          return true;
        });
        if (!read) return false;
        out.set_text("URL", std::move(text));
        if (accessed) out.set_date("accessed", std::move(*accessed));
        return true;
      }
      if (field == "serial-number") {
        const bool read = text_or_map(value, at, text, [&](const std::string& part, fy_node* v, fy_node* k) {
          auto t = text_of(v, k);
          if (!t) return false;
          static constexpr std::pair<std::string_view, std::string_view> kSerials[] = {
              {"doi", "DOI"}, {"isbn", "ISBN"}, {"issn", "ISSN"}, {"pmid", "PMID"},
              {"pmcid", "PMCID"}, {"arxiv", "number"}, {"serial", "number"}};
          for (const auto& [name, variable] : kSerials) {
            // The names in the table are distinct, so the text is moved from at most once although
            // the loop runs on. Both "arxiv" and "serial" end up in "number", where the later one
            // in the file is set last.
            if (part == name) out.set_text(variable, std::move(*t));
          }
          return true;
        });
        if (!read) return false;
        // In the mapping form `text` stays empty, and the test keeps it from overwriting a number
        // that "arxiv" or "serial" has just set.
        if (!text.empty()) out.set_text("number", std::move(text));
        return true;
      }
      // Fields that only need their text copied under another or the same variable name. The
      // fields with forms of their own have returned before this point.
      static constexpr std::pair<std::string_view, std::string_view> kTexts[] = {
          {"location", "publisher-place"}, {"organization", "organization"}, {"volume", "volume"},
          {"issue", "issue"}, {"page-range", "page"}, {"page-total", "number-of-pages"}, {"edition", "edition"},
          {"note", "note"}, {"genre", "genre"}, {"language", "language"}, {"abstract", "abstract"},
          {"annote", "annote"}, {"archive", "archive"}, {"archive-location", "archive_location"},
          {"call-number", "call-number"}};
      for (const auto& [name, variable] : kTexts) {
        if (field != name) continue;
        auto t = text_of(value, at);
        if (!t) return false;
        out.set_text(variable, std::move(*t));
        return true;
      }
      // An unlisted field is accepted whatever its shape, and nothing below its value is visited.
      return true;
    });
    if (!ok) return std::nullopt;
    // Tested after the walk, since `type` may stand anywhere in the mapping.
    if (top && !typed) {
      fail(node, key, "missing field `type`");
      return std::nullopt;
    }
    // An organization publishes reports and theses; elsewhere it stands in
    // for a missing publisher.
    if (const std::string* organization = out.text("organization")) {
      // This comes before `inherit`, so the entry's own organization takes precedence over a
      // publisher of its parents.
      if (out.text("publisher") == nullptr) out.set_text("publisher", *organization);
      out.set_text("organization", std::string());
    }
    // `inherit` takes the front of the list and so needs at least one parent.
    if (!parents.empty()) inherit(out, parents);
    return out;
  }

  // Fills the gaps of an entry from parents that are complete themselves, having inherited from
  // their own parents in `read_entry`. For a chapter in book "B" in series "S", the book already
  // carries "S" as its container title, so the chapter gets container title "B" and collection
  // title "S".
  static void inherit(csl::Entry& entry, const std::vector<csl::Entry>& parents) {
    const csl::Entry& first = parents.front();
    if (const std::string* title = first.text("title")) entry.set_text("container-title", *title);
    if (const std::string* title = first.text("title-short")) entry.set_text("container-title-short", *title);
    if (entry.text("collection-title") == nullptr) {
      if (const std::string* series = first.text("container-title")) entry.set_text("collection-title", *series);
    }
    // Identifiers (DOI, URL) name the parent itself and stay with it.
    for (const csl::Entry& parent : parents) {
      for (std::string_view variable : kInheritedTexts) {
        // Looked up afresh for each parent, so the earlier parent wins: with volume 3 in the first
        // and volume 7, issue 2 in the second, the entry gets volume 3 and issue 2.
        const std::string* own = entry.text(variable);
        const std::string* theirs = parent.text(variable);
        if (own == nullptr && theirs != nullptr) entry.set_text(variable, *theirs);
      }
      if (entry.date("issued") == nullptr) {
        if (const csl::Date* issued = parent.date("issued")) entry.set_date("issued", *issued);
      }
      // Editors are taken as a whole list from one parent and are not merged with the entry's own.
      if (entry.names("editor") == nullptr) {
        if (const auto* editors = parent.names("editor")) entry.set_names("editor", *editors);
      }
      // A parent's authors become container authors; an entry without an author of its own does
      // not take them as its authors.
      if (entry.names("container-author") == nullptr) {
        if (const auto* authors = parent.names("author")) entry.set_names("container-author", *authors);
      }
    }
  }

  std::uint64_t visited_ = 0;
};

}  // namespace

// The reader lives inside the callback, so each call starts with a fresh visit count and an empty
// error slot. The entries are handed out through the captured vector.
utils::Expected<std::vector<csl::Entry>, LoadError> read_yaml_bibliography(std::string_view text) {
  std::vector<csl::Entry> entries;
  auto error = with_yaml_document(text, [&](fy_node* root) -> std::optional<LoadError> {
    BibYamlReader reader;
    entries = reader.read(root);
    return std::move(reader.error);
  });
  // The error is checked first, which drops any entries read before the failure: the caller gets
  // the full list or none of it.
  if (error) return utils::unexpected(std::move(*error));
  return entries;
}

}  // namespace selvo::library::loading
