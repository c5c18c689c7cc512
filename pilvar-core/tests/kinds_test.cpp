/*
 * Checks how input files are sorted into kinds and where a folder's output goes. An extension
 * leads to a kind through the table, and the byte tests then look at content where the extension
 * alone does not settle it. ScanOptions holds the choices: its kinds limit what kind_of returns,
 * and skip_hidden governs skips_folder. The mirror functions derive the output folder from the
 * source path.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "pilvar/core/scan.hpp"

namespace pilvar::core {
namespace kinds_test {

// Takes ints so that byte values such as 0xEF and characters such as '<' can share one list; each
// is then narrowed to a byte.
std::vector<std::uint8_t> bytes(std::initializer_list<int> values) {
  std::vector<std::uint8_t> out;
  for (int v : values) out.push_back(static_cast<std::uint8_t>(v));
  return out;
}

// The view ends before the literal's closing NUL, so bytes("") is empty.
std::vector<std::uint8_t> bytes(std::string_view text) { return {text.begin(), text.end()}; }

TEST(Kinds, ExtensionTable) {
  const auto table = kinds::table();
  ASSERT_EQ(table.size(), 9u);
  for (std::size_t i = 0; i < table.size(); ++i) {
    // Rows must stand in the order of SourceKind, so that a kind's number is also its index in the
    // table.
    EXPECT_EQ(table[i].kind, static_cast<SourceKind>(i));
    EXPECT_TRUE(table[i].enabled);
  }
  // The counts are exact, so an extension added to this row changes both this 55 and the total of
  // 79 below.
  EXPECT_EQ(table[2].extensions.size(), 55u);
  ASSERT_EQ(table[2].sniffed.size(), 1u);
  EXPECT_EQ(table[2].sniffed[0], "config");

  const auto all = kinds::enabled_extensions();
  ASSERT_EQ(all.size(), 79u);
  EXPECT_EQ(std::vector<std::string_view>(all.begin(), all.begin() + 6),
            (std::vector<std::string_view>{"md", "markdown", "mdown", "mkd", "mkdn", "txt"}));
  EXPECT_EQ(std::vector<std::string_view>(all.end() - 3, all.end()),
            (std::vector<std::string_view>{"lrc", "ipynb", "epub"}));
  // No extension belongs to two kinds.
  std::vector<std::string_view> sorted = all;
  // adjacent_find compares neighbours only, so equal entries must first be brought together by
  // sorting.
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end());

  EXPECT_EQ(kinds::of_extension("tsv"), SourceKind::Table);
  EXPECT_EQ(kinds::of_extension("ndjson"), SourceKind::Code);
  EXPECT_EQ(kinds::of_extension("svg"), SourceKind::Image);
  EXPECT_EQ(kinds::of_extension("html"), std::nullopt);
}

TEST(Kinds, KindOfAPath) {
  const ScanOptions all;
  // The part after the last dot decides, in either case, so notes.tar.md is Markdown. A name that
  // merely starts with a dot has no extension, and a final dot, a closing slash or invalid UTF-8
  // in the extension gives no kind.
  const std::pair<const char*, std::optional<SourceKind>> cases[] = {
      {"README.MD", SourceKind::Markdown},  {"a.Markdown", SourceKind::Markdown}, {"web.config", SourceKind::Code},
      {".md", std::nullopt},                {"Makefile", std::nullopt},           {"notes.tar.md", SourceKind::Markdown},
      {"/x/y/book.EPUB", SourceKind::Ebook}, {"/x/y/", std::nullopt},              {"..", std::nullopt},
      {"/", std::nullopt},                  {"photo.JPEG", SourceKind::Image},    {"a.\xff", std::nullopt},
      {"song.lrc", SourceKind::Lyrics},     {"run.log", SourceKind::Text},        {"x.", std::nullopt},
  };
  for (const auto& [path, kind] : cases) EXPECT_EQ(all.kind_of(path), kind) << path;

  ScanOptions text_only;
  text_only.kinds = {SourceKind::Text};
  // A kind that is not selected gives the same answer as an unknown extension.
  EXPECT_EQ(text_only.kind_of("a.md"), std::nullopt);
  EXPECT_EQ(text_only.kind_of("a.txt"), SourceKind::Text);
}

TEST(Kinds, SniffForXml) {
  const Sniff sniff;
  // A byte order mark and then white space are passed over; the next character must be "<". The
  // two marks below switch to two-byte characters, low byte first and high byte first.
  EXPECT_TRUE(sniff.matches(bytes({0xEF, 0xBB, 0xBF, ' ', ' ', '<'})));
  EXPECT_TRUE(sniff.matches(bytes({0xFF, 0xFE, '\n', 0, '<', 0})));
  EXPECT_TRUE(sniff.matches(bytes({0xFE, 0xFF, 0, '\t', 0, '<'})));
  EXPECT_TRUE(sniff.matches(bytes("\r\n <?xml")));
  EXPECT_FALSE(sniff.matches(bytes("x<")));
  EXPECT_FALSE(sniff.matches(bytes("    ")));
  EXPECT_FALSE(sniff.matches(bytes("")));
  EXPECT_FALSE(sniff.matches(bytes({0xFF, 0xFE, ' ', 0, '<'})));  // odd last byte
  EXPECT_FALSE(sniff.matches(bytes({0xFF, 0xFE, '<', 1})));       // U+013C, not "<"
  // Two of the mark's three bytes are not a mark, so they count as content.
  EXPECT_FALSE(sniff.matches(bytes({0xEF, 0xBB})));
}

TEST(Kinds, BinaryPropertyList) {
  EXPECT_TRUE(kinds::is_binary_plist("plist", bytes("bplist00")));
  EXPECT_TRUE(kinds::is_binary_plist("PList", bytes("bplist")));
  // One byte short of "bplist"; the length has to be checked before the bytes are compared.
  EXPECT_FALSE(kinds::is_binary_plist("plist", bytes("bplis")));
  EXPECT_FALSE(kinds::is_binary_plist("xml", bytes("bplist00")));
  EXPECT_FALSE(kinds::is_binary_plist("plist", bytes("<?xml")));
}

TEST(Scan, SkippedFolders) {
  ScanOptions options;
  EXPECT_TRUE(options.skips_folder(".cache"));
  EXPECT_TRUE(options.skips_folder("Node_Modules"));
  EXPECT_TRUE(options.skips_folder("__pycache__"));
  EXPECT_FALSE(options.skips_folder("builds"));
  EXPECT_FALSE(options.skips_folder(""));
  // One switch covers both the dot folders and the fixed names such as node_modules.
  options.skip_hidden = false;
  for (const char* name : {".cache", "node_modules", "obj", "x"}) EXPECT_FALSE(options.skips_folder(name)) << name;
}

TEST(Scan, MirrorFolders) {
  EXPECT_EQ(scan::mirror_root("/Volumes/Data/Notes", std::nullopt, Lang::En), "/Volumes/Data/Notes (PDF)");
  EXPECT_EQ(scan::mirror_root("/Volumes/Data/Notes/", std::nullopt, Lang::Es), "/Volumes/Data/Notes (PDF)");
  // With an output folder given, only the last part of the source path is carried over.
  EXPECT_EQ(scan::mirror_root("/Volumes/Data/Notes", std::filesystem::path("/tmp/out"), Lang::En),
            "/tmp/out/Notes (PDF)");
  // Neither the root nor a path ending in ".." has a name to put the suffix on, so there is no
  // mirror folder.
  EXPECT_EQ(scan::mirror_root("/", std::nullopt, Lang::En), std::nullopt);
  EXPECT_EQ(scan::mirror_root("/a/..", std::nullopt, Lang::En), std::nullopt);
  EXPECT_EQ(scan::mirror_root("Notes", std::nullopt, Lang::En), "Notes (PDF)");
  const std::filesystem::path components[] = {"2024", "May"};
  EXPECT_EQ(scan::mirror_dir("/Volumes/Data/Notes", components, std::nullopt, Lang::En),
            "/Volumes/Data/Notes (PDF)/2024/May");
  EXPECT_EQ(scan::mirror_dir("/", components, std::nullopt, Lang::En), std::nullopt);
}

TEST(Scan, OptionsJson) {
  const ScanOptions defaults;
  EXPECT_FALSE(defaults.subfolders);
  EXPECT_TRUE(defaults.skip_hidden);
  EXPECT_EQ(defaults.kinds.size(), 9u);
  // Missing fields take their defaults.
  EXPECT_EQ(ScanOptions::from_json(nlohmann::ordered_json::object()).value(), defaults);
  const auto read = ScanOptions::from_json(nlohmann::ordered_json::parse(R"({"kinds": ["Pdf", "Text"]})"));
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(read->kinds, (std::vector<SourceKind>{SourceKind::Pdf, SourceKind::Text}));
  // Compared as text, so field order matters; ordered_json keeps the order of insertion.
  EXPECT_EQ(read->to_json().dump(), R"({"subfolders":false,"kinds":["Pdf","Text"],"skip_hidden":true})");
  // An unknown kind or a wrong type fails the whole read instead of falling back to a default.
  EXPECT_FALSE(ScanOptions::from_json(nlohmann::ordered_json::parse(R"({"kinds": ["Video"]})")).has_value());
  EXPECT_FALSE(ScanOptions::from_json(nlohmann::ordered_json::parse(R"({"subfolders": 1})")).has_value());
}

}  // namespace kinds_test
}  // namespace pilvar::core
