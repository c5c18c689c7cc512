#pragma once
// A note a reader passes back beside its result where it chose to go on
// rather than fail; the caller turns notes into warnings.

#include <string>
#include <variant>

namespace pilvar::emit::formats {

struct FormatNote final {
  // A file found only when letter case was ignored.
  struct NameCase {
    std::string asked;  // as asked for, normalized as an archive path
    std::string used;   // the name of the file that was read instead
    friend bool operator==(const NameCase&, const NameCase&) = default;
  };
  // A book whose "mimetype" file is missing or says something else.
  struct Mimetype {
    friend bool operator==(const Mimetype&, const Mimetype&) = default;
  };
  // A chapter that was not well-formed XHTML and was read as HTML.
  struct ChapterAsHtml {
    std::string path;
    friend bool operator==(const ChapterAsHtml&, const ChapterAsHtml&) = default;
  };
  // An embedded file whose declared type disagrees with its content.
  struct DeclaredType {
    std::string declared;  // exactly as given
    std::string detected;  // the short name of the format found
    friend bool operator==(const DeclaredType&, const DeclaredType&) = default;
  };

  std::variant<NameCase, Mimetype, ChapterAsHtml, DeclaredType> value;

  friend bool operator==(const FormatNote&, const FormatNote&) = default;
};

}  // namespace pilvar::emit::formats
