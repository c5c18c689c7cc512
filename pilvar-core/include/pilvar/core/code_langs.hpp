#pragma once
// Source-file extensions listed as code, their language names and syntaxes,
// and the data formats that have their own views.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace pilvar::core {

enum class DataFormat : std::uint8_t { Json, JsonLines, Xml };

std::string_view to_string(DataFormat format);

namespace code_langs {

// One row of the code-language table. The language's name is the catalogue
// text of "pdf.code.lang." followed by `key_suffix`; `syntax` is empty for
// extensions listed without highlighting.
struct CodeLang {
  std::string_view extension;
  std::string_view key_suffix;
  std::string_view syntax;
};

// The 55 rows in order; also the order of the `Code` kind's extensions.
std::span<const CodeLang> table();

// The row for an extension without the dot (ASCII case-insensitive).
const CodeLang* find(std::string_view extension);

// The data format of an extension without the dot, or nothing.
std::optional<DataFormat> data_format(std::string_view extension);

// True for an extension of the XML family.
bool is_xml(std::string_view extension);

}  // namespace code_langs
}  // namespace pilvar::core
