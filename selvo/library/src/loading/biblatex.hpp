#pragma once
// The BibLaTeX reader: `.bib` text becomes bibliography entries in the
// model the citation processor reads. Entries are `@type{key, field =
// value, ...}` (or with parentheses); values are braced or quoted text,
// numbers and `@string` abbreviations joined with `#`; text outside entries
// is comment. Field text is converted from TeX to Unicode, names are split
// into their parts, typed fields (dates, months, genders, ...) are checked,
// and `crossref` and `xdata` fields are resolved before each entry is
// converted. Any error fails the whole reading; every error found is kept.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "selvo/library/csl/entry.hpp"
#include "selvo/library/load_error.hpp"
#include "selvo/utils/expected.hpp"

namespace selvo::library::loading {

// The tokens a syntax error names.
enum class BibToken : std::uint8_t {
  Identifier,
  OpeningBrace,
  ClosingBrace,
  Comma,
  DoubleQuote,
  Equals,
  DecimalPoint,
};

// Why the value of a typed field was refused.
enum class BibValueError : std::uint8_t {
  OpenRange,  // a date range open on both sides
  DayOutOfRange,
  MonthOutOfRange,
  InvalidNumber,
  MissingNumber,
  WrongNumberOfDigits,
  InvalidFormat,
  UnknownGender,
  InvalidIntegerRange,
  UnknownPagination,
  UnknownEditorType,
  UnknownLanguageId,
};

struct BibError {
  enum class Kind : std::uint8_t {
    EndOfFile,
    Unexpected,           // `token`
    Expected,             // `token`
    UnknownAbbreviation,  // `text` is the abbreviation
    MalformedCommand,
    DuplicateKey,         // `text` is the field name repeated in one entry
    CrossrefType,         // `value`, met in a field taken from a parent
    ValueType,            // `value`
    TooLarge,             // abbreviations expanding past kBibMaxExpansionBytes
  };

  Kind kind = Kind::EndOfFile;
  BibToken token = BibToken::Identifier;
  BibValueError value = BibValueError::InvalidFormat;
  std::string text;
  // The offending bytes of the text read.
  std::uint32_t start = 0;
  std::uint32_t end = 0;

  // The reader's description ("expected comma", "unknown abbreviation foo").
  std::string detail() const;

  friend bool operator==(const BibError&, const BibError&) = default;
};

// Bytes that abbreviations may expand to in one text, counted at every
// use: an abbreviation built from others doubles with each level, so a small
// file could otherwise stand for gigabytes.
inline constexpr std::size_t kBibMaxExpansionBytes = std::size_t{1} << 24;
// Parents an entry may inherit from through `crossref` and `xdata`, nested.
inline constexpr std::size_t kBibMaxInheritanceDepth = 32;

// The entries in text order (`@xdata` and `@set` entries only lend fields and
// are not among them), or every error in text order.
utils::Expected<std::vector<csl::Entry>, std::vector<BibError>> read_biblatex(std::string_view text);

// "failed to parse BibLaTeX ({detail})" over the first error's bytes;
// "something went wrong" without a position when the list is empty.
LoadError format_biblatex_error(std::span<const BibError> errors);

namespace bib {

// Bytes of a malformed command, relative to the text converted.
struct TexProblem {
  std::uint32_t start = 0;
  std::uint32_t end = 0;
  friend bool operator==(const TexProblem&, const TexProblem&) = default;
};

// TeX to Unicode: accents and special letters, escaped characters, dashes
// and ties, commands' arguments as text, protective braces dropped,
// whitespace runs as one blank, math kept with its dollars. Malformed
// commands (a lone backslash, an accent without a character) are skipped
// and, when `problems` is given, listed there.
std::string tex_to_unicode(std::string_view raw, std::vector<TexProblem>* problems = nullptr);

// The names of a name field (still TeX), split at " and " outside braces.
// "and others" ends the list with `csl::et_al_name()`.
std::vector<csl::Name> parse_names(std::string_view raw);

// An ISO 8601 date as BibLaTeX extends it: "2001", "2001-03", "2001-03-04",
// ranges "1998/2001" with either side open ("1998/", "../2001"), a trailing
// "~" for circa and "?" for uncertain, seasons as months 21 to 24.
utils::Expected<csl::Date, BibValueError> parse_date(std::string_view text);

}  // namespace bib
}  // namespace selvo::library::loading
