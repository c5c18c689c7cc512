/*
 * Maps file extensions to language rows and to the data formats JSON, JSON Lines and XML. Two
 * constant tables hold the knowledge: find scans the language rows, while is_xml scans a separate
 * list that data_format also consults. Matching ignores ASCII case, and extensions are written
 * without a dot, so "PY" finds a row and ".py" does not.
 */
#include "pilvar/core/code_langs.hpp"

#include <array>

#include "ascii.hpp"

namespace pilvar::core {
namespace {

using code_langs::CodeLang;

// The size must equal the number of rows: a larger one still compiles and pads the table with
// blank rows. "conf" and "config" differ on purpose of the lookup: the first is an ini row, the
// second an XML one.
constexpr std::array<CodeLang, 55> kCodeLangs = {{
    {"py", "python", "python"},     {"js", "javascript", "js"},     {"mjs", "javascript", "js"},
    {"cjs", "javascript", "js"},    {"ts", "typescript", "ts"},     {"tsx", "tsx", "tsx"},
    {"jsx", "jsx", "tsx"},          {"json", "json", "json"},       {"jsonc", "jsonc", "json"},
    {"yaml", "yaml", "yaml"},       {"yml", "yaml", "yaml"},        {"xml", "xml", "xml"},
    {"sql", "sql", "sql"},          {"cs", "csharp", "cs"},         {"java", "java", "java"},
    {"c", "c", "c"},                {"h", "c", "c"},                {"cpp", "cpp", "cpp"},
    {"hpp", "cpp", "cpp"},          {"go", "go", "go"},             {"rs", "rust", "rust"},
    {"rb", "ruby", "ruby"},         {"php", "php", "php"},          {"sh", "shell", "bash"},
    {"bash", "shell", "bash"},      {"zsh", "shell", "bash"},       {"ps1", "powershell", "powershell"},
    {"bat", "batch", "bat"},        {"cmd", "batch", "bat"},        {"ini", "ini", "ini"},
    {"toml", "toml", "toml"},       {"cfg", "config", "ini"},       {"conf", "config", "ini"},
    {"css", "css", "css"},          {"scss", "scss", "scss"},       {"kt", "kotlin", "kotlin"},
    {"swift", "swift", "swift"},    {"r", "r", "r"},                {"lua", "lua", "lua"},
    {"pl", "perl", "perl"},         {"vb", "vb", ""},               {"jsonl", "jsonl", "json"},
    {"ndjson", "jsonl", "json"},    {"xsd", "xsd", "xml"},          {"xsl", "xslt", "xml"},
    {"xslt", "xslt", "xml"},        {"xaml", "xaml", "xml"},        {"csproj", "msbuild", "xml"},
    {"vbproj", "msbuild", "xml"},   {"fsproj", "msbuild", "xml"},   {"resx", "resx", "xml"},
    {"plist", "plist", "xml"},      {"rss", "rss", "xml"},          {"atom", "atom", "xml"},
    {"config", "xml_config", "xml"},
}};

// An extension added here also needs a row in kCodeLangs, since neither table is derived from the
// other. Too large a size would leave an empty entry, and is_xml would then accept an empty
// extension.
constexpr std::array<std::string_view, 13> kXmlFamily = {
    "xml", "xsd", "xsl", "xslt", "rss", "atom", "xaml", "resx", "plist", "csproj", "fsproj", "vbproj", "config",
};

}  // namespace

std::string_view to_string(DataFormat format) {
  switch (format) {
    case DataFormat::Json:
      return "Json";
    case DataFormat::JsonLines:
      return "JsonLines";
    case DataFormat::Xml:
      break;
  }
  return "Xml";
}

namespace code_langs {

std::span<const CodeLang> table() { return kCodeLangs; }

// The result points into the constant table, so it stays valid for the whole run; an unlisted
// extension gives nullptr.
const CodeLang* find(std::string_view extension) {
  for (const CodeLang& row : kCodeLangs) {
    if (ascii::iequals(row.extension, extension)) return &row;
  }
  return nullptr;
}

bool is_xml(std::string_view extension) {
  for (std::string_view xml : kXmlFamily) {
    if (ascii::iequals(xml, extension)) return true;
  }
  return false;
}

std::optional<DataFormat> data_format(std::string_view extension) {
  if (ascii::iequals(extension, "json")) return DataFormat::Json;
  if (ascii::iequals(extension, "jsonl") || ascii::iequals(extension, "ndjson")) return DataFormat::JsonLines;
  if (is_xml(extension)) return DataFormat::Xml;
  // A language row alone does not make a data format: "jsonc" and "yaml" are both in the table and
  // end here.
  return std::nullopt;
}

}  // namespace code_langs
}  // namespace pilvar::core
