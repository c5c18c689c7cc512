#pragma once
// A bibliography entry as the citation processor reads it: a citation key, a
// CSL item type and CSL variables. Both bibliography readers (the YAML
// format and BibLaTeX) convert their entries into this model, so the
// processor knows one shape only.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace selvo::library::csl {

// A person, or an institution written as one literal name.
struct Name {
  std::string family;
  std::string given;
  // Kept with the family name when sorting ("van" in "van Gogh").
  std::string non_dropping_particle;
  // Moved before the given name when sorting ("de" in "Charles de Gaulle").
  std::string dropping_particle;
  std::string suffix;
  // An institution or a name that must not be split: `family` holds it whole
  // and it is never initialised or inverted.
  bool literal = false;

  friend bool operator==(const Name&, const Name&) = default;
};

// The last name of a list that goes on with unnamed others (BibLaTeX's
// "and others"): a literal name "others" with every other part empty. The
// processor shows it as its et-al. term; anything that does not know it still
// shows a sensible "others".
inline Name et_al_name() { return Name{.family = "others", .literal = true}; }
inline bool is_et_al(const Name& name) { return name == et_al_name(); }

// A date as far as it is known: a month or day of 0 is unknown.
struct DateParts {
  std::int32_t year = 0;
  std::uint8_t month = 0;
  std::uint8_t day = 0;

  friend bool operator==(const DateParts&, const DateParts&) = default;
};

struct Date {
  DateParts start;
  // Present for a range ("1998/2001").
  std::optional<DateParts> end;
  // 1 to 4 for spring to winter when the date names a season; 0 otherwise.
  std::uint8_t season = 0;
  bool circa = false;
  // A date given as free text that has no parts; `start` is then all zero.
  std::string literal;

  friend bool operator==(const Date&, const Date&) = default;
};

// One entry. Variables are stored under their CSL names ("title",
// "container-title", "page", "volume", "author", "issued", ...); standard
// and number variables are text, name variables lists of names, date
// variables dates. Lookups are linear: an entry holds a few dozen variables
// at most.
class Entry final {
 public:
  Entry() = default;
  Entry(std::string key, std::string type) : key_(std::move(key)), type_(std::move(type)) {}

  const std::string& key() const { return key_; }
  // The CSL item type ("book", "article-journal", "chapter", "thesis",
  // "webpage", ...).
  const std::string& type() const { return type_; }
  void set_type(std::string type) { type_ = std::move(type); }

  // Null when the entry lacks the variable (an empty value counts as absent).
  const std::string* text(std::string_view variable) const;
  const std::vector<Name>* names(std::string_view variable) const;
  const Date* date(std::string_view variable) const;

  // Replace an earlier value of the same variable; an empty value removes it.
  void set_text(std::string_view variable, std::string value);
  void set_names(std::string_view variable, std::vector<Name> value);
  void set_date(std::string_view variable, Date value);

  const std::vector<std::pair<std::string, std::string>>& texts() const { return texts_; }
  const std::vector<std::pair<std::string, std::vector<Name>>>& name_lists() const { return names_; }
  const std::vector<std::pair<std::string, Date>>& dates() const { return dates_; }

  friend bool operator==(const Entry&, const Entry&) = default;

 private:
  std::string key_;
  std::string type_;
  std::vector<std::pair<std::string, std::string>> texts_;
  std::vector<std::pair<std::string, std::vector<Name>>> names_;
  std::vector<std::pair<std::string, Date>> dates_;
};

}  // namespace selvo::library::csl
