/*
 * Pins down facts the core library reports: table sizes and their first and last entries, name
 * lookups, error codes with their texts, and the engine's description. The tests share no state of
 * their own. Expected values are written out, so a change to a table, the version or the build
 * target has to be repeated here.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "pilvar/core/code_langs.hpp"
#include "pilvar/core/encodings.hpp"
#include "pilvar/core/engine_info.hpp"
#include "pilvar/core/error.hpp"
#include "pilvar/core/i18n.hpp"

namespace pilvar::core {
namespace core_facts_test {

TEST(Encodings, ViewsAndSlugs) {
  const auto views = encodings::views();
  ASSERT_EQ(views.size(), 21u);
  EXPECT_EQ(views.front(), (encodings::EncodingView{"UTF-8", "utf_8"}));
  EXPECT_EQ(views.back(), (encodings::EncodingView{"IBM866", "ibm866"}));
  EXPECT_EQ(encodings::slug("windows-1252"), "windows_1252");
  EXPECT_EQ(encodings::slug("UTF-16LE"), "utf_16le");
  EXPECT_EQ(encodings::slug("Shift_JIS"), "shift_jis");
  EXPECT_EQ(encodings::slug("ISO-8859-15"), "iso_8859_15");
  // The accented letter takes two bytes in UTF-8 yet gives one underscore, and the space gives the
  // other, so slugs replace by character.
  EXPECT_EQ(encodings::slug("Mé x"), "m__x");
}

TEST(Encodings, ShortNamesAndListing) {
  EXPECT_EQ(encodings::short_name("UTF-32LE", Lang::En), "UTF-32 LE");
  EXPECT_EQ(encodings::short_name("x-mac-cyrillic", Lang::En), "x-mac-cyrillic");
  EXPECT_EQ(encodings::short_name("windows-1252", Lang::Es), "Windows-1252");
  EXPECT_TRUE(encodings::is_listed("UTF-8"));
  EXPECT_TRUE(encodings::is_listed("IBM866"));
  // Listing goes by exact spelling, so a display name such as "Windows-1252" cannot stand in for
  // the encoding's own name.
  EXPECT_FALSE(encodings::is_listed("utf-8"));
  EXPECT_FALSE(encodings::is_listed("Windows-1252"));
  // Ties the table to the catalogues: a new encoding needs both a name and a short text under its
  // slug in each language.
  for (const auto& view : encodings::views()) {
    for (Lang lang : {Lang::En, Lang::Es}) {
      EXPECT_NE(i18n::plain(lang, "encoding.name." + view.slug), std::nullopt) << view.slug;
      EXPECT_NE(i18n::plain(lang, "encoding.short." + view.slug), std::nullopt) << view.slug;
    }
  }
}

TEST(CodeLangs, TableAndDataFormats) {
  const auto table = code_langs::table();
  ASSERT_EQ(table.size(), 55u);
  EXPECT_EQ(table.front().extension, "py");
  EXPECT_EQ(table.back().extension, "config");
  // Stops the test before the next line would dereference a null pointer. An entry can exist with
  // an empty syntax, which differs from the null that "md" gives.
  ASSERT_NE(code_langs::find("VB"), nullptr);
  EXPECT_EQ(code_langs::find("VB")->syntax, "");
  EXPECT_EQ(code_langs::find("Hpp")->key_suffix, "cpp");
  EXPECT_EQ(code_langs::find("md"), nullptr);
  EXPECT_EQ(code_langs::data_format("NDJSON"), DataFormat::JsonLines);
  EXPECT_EQ(code_langs::data_format("json"), DataFormat::Json);
  EXPECT_EQ(code_langs::data_format("Plist"), DataFormat::Xml);
  EXPECT_EQ(code_langs::data_format("CONFIG"), DataFormat::Xml);
  EXPECT_EQ(code_langs::data_format("yaml"), std::nullopt);
  EXPECT_EQ(code_langs::data_format("toml"), std::nullopt);
  EXPECT_TRUE(code_langs::is_xml("XSL"));
  EXPECT_FALSE(code_langs::is_xml("html"));
}

TEST(CoreError, CodesAndDisplay) {
  const auto io = CoreError::io(std::make_error_code(std::errc::no_such_file_or_directory));
  EXPECT_EQ(io.code(), "core.io");
  EXPECT_EQ(io.kind_name(), "io");
  // Takes the system's message from the same error code, because its wording varies between
  // platforms.
  EXPECT_EQ(io.display(), "I/O error: " + std::make_error_code(std::errc::no_such_file_or_directory).message());
  EXPECT_EQ(CoreError::invalid("bad").display(), "invalid input: bad");
  EXPECT_EQ(CoreError::unsupported("x").code(), "core.unsupported");
  EXPECT_EQ(CoreError::unsupported("x").display(), "unsupported: x");
  EXPECT_EQ(CoreError::internal("y").kind_name(), "internal");
  EXPECT_EQ(CoreError::internal("y").display(), "internal error: y");
}

TEST(EngineInfo, ReportsTheRealTarget) {
  const EngineInfo info = engine_info();
  EXPECT_EQ(info.name, "Pilvar");
  EXPECT_EQ(info.version, "1.8.3");
  // The two target values hold for a Linux build on x86_64 only.
  EXPECT_EQ(info.target_os, "linux");
  EXPECT_EQ(info.target_arch, "x86_64");
  // Compares the dumped text, so the order of the members and their camel-case names both matter.
  EXPECT_EQ(info.to_json().dump(),
            R"({"name":"Pilvar","version":"1.8.3","targetOs":"linux","targetArch":"x86_64"})");
}

}  // namespace core_facts_test
}  // namespace pilvar::core
