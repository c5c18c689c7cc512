/*
 * Checks the error values of the format readers against a hand-written table that covers every
 * kind. One table builder feeds three of the tests: a field-by-field comparison, a check on the
 * shape and uniqueness of the codes, and a check of the English and Spanish catalogue messages.
 * The comparison relies on position, so the table order is part of what is tested. The catalogue
 * test goes from an error to its key, then to the two messages, and compares the variables in
 * braces with the values the error holds.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "pilvar/core/i18n.hpp"
#include "pilvar/emit/formats/format_error.hpp"

namespace pilvar::emit::formats {
namespace format_error_test {

using Kind = FormatError::Kind;

// One error with everything its accessors must report. An optional left as nullopt means the
// accessor must return nothing, which is a stricter demand than a zero or an empty string. The
// string views point at literals, so a row can be copied freely.
struct Case {
  FormatError error;
  Kind kind;
  std::string_view code;
  std::string_view text;
  std::optional<std::uint64_t> max;
  std::optional<std::uint64_t> size;
  std::optional<std::uint64_t> version;
  // An empty detail and an absent one are different: zip_damaged("") expects "" here, while
  // zip_too_large expects nullopt, and comparing the optionals tells them apart.
  std::optional<std::string_view> detail;
};

// Every kind, in the published order.
std::vector<Case> cases() {
  using std::nullopt;
  // A row's position must equal the numeric value of its kind, so a new kind needs its row at the
  // matching place and not simply at the end. notebook_too_large takes the actual size first and
  // the limit second: 268435457 ends up in size and 268435456 in max.
  return {
      {FormatError::zip_too_many_entries(10000), Kind::ZipTooManyEntries, "zip.too_many_entries",
       "zip.too_many_entries", 10000, nullopt, nullopt, nullopt},
      {FormatError::zip_too_large(1 << 30), Kind::ZipTooLarge, "zip.too_large", "zip.too_large", 1 << 30, nullopt,
       nullopt, nullopt},
      {FormatError::zip_entry_too_large(512, "OEBPS/big.xhtml"), Kind::ZipEntryTooLarge, "zip.entry_too_large",
       "zip.entry_too_large: OEBPS/big.xhtml", 512, nullopt, nullopt, "OEBPS/big.xhtml"},
      {FormatError::zip_ratio("bomb.txt"), Kind::ZipRatio, "zip.ratio", "zip.ratio: bomb.txt", nullopt, nullopt,
       nullopt, "bomb.txt"},
      {FormatError::zip_bad_path("../etc/passwd"), Kind::ZipBadPath, "zip.bad_path", "zip.bad_path: ../etc/passwd",
       nullopt, nullopt, nullopt, "../etc/passwd"},
      {FormatError::zip_encrypted("a.xhtml"), Kind::ZipEncrypted, "zip.encrypted", "zip.encrypted: a.xhtml", nullopt,
       nullopt, nullopt, "a.xhtml"},
      {FormatError::zip_damaged(""), Kind::ZipDamaged, "zip.damaged", "zip.damaged", nullopt, nullopt, nullopt, ""},
      {FormatError::zip_missing("META-INF/container.xml"), Kind::ZipMissing, "zip.missing",
       "zip.missing: META-INF/container.xml", nullopt, nullopt, nullopt, "META-INF/container.xml"},
      {FormatError::data_too_deep(64), Kind::DataTooDeep, "data.too_deep", "data.too_deep", 64, nullopt, nullopt,
       nullopt},
      {FormatError::embed_too_large(64 << 20), Kind::EmbedTooLarge, "embed.too_large", "embed.too_large", 64 << 20,
       nullopt, nullopt, nullopt},
      {FormatError::embed_bad_base64(), Kind::EmbedBadBase64, "embed.bad_base64", "embed.bad_base64", nullopt,
       nullopt, nullopt, nullopt},
      {FormatError::embed_not_an_image(), Kind::EmbedNotAnImage, "embed.not_an_image", "embed.not_an_image",
       nullopt, nullopt, nullopt, nullopt},
      {FormatError::notebook_too_large(268435457, 268435456), Kind::NotebookTooLarge, "notebook.too_large",
       "notebook.too_large", 268435456, 268435457, nullopt, nullopt},
      {FormatError::notebook_old_format(3), Kind::NotebookOldFormat, "notebook.old_format", "notebook.old_format",
       nullopt, nullopt, 3, nullopt},
      {FormatError::notebook_too_complex(5000000), Kind::NotebookTooComplex, "notebook.too_complex",
       "notebook.too_complex", 5000000, nullopt, nullopt, nullopt},
      {FormatError::notebook_damaged("the file has no cells"), Kind::NotebookDamaged, "notebook.damaged",
       "notebook.damaged: the file has no cells", nullopt, nullopt, nullopt, "the file has no cells"},
      {FormatError::ebook_drm(), Kind::EbookDrm, "ebook.drm", "ebook.drm", nullopt, nullopt, nullopt, nullopt},
      {FormatError::ebook_damaged("no package document"), Kind::EbookDamaged, "ebook.damaged",
       "ebook.damaged: no package document", nullopt, nullopt, nullopt, "no package document"},
  };
}

TEST(FormatError, KindsCodesValuesAndTextForm) {
  const std::vector<Case> all = cases();
  // A kind added without a row stops the test here. Together with the index check in the loop,
  // this proves that the kinds number from 0 to kKindCount - 1 without gaps.
  ASSERT_EQ(all.size(), FormatError::kKindCount);
  for (std::size_t i = 0; i < all.size(); ++i) {
    const Case& c = all[i];
    SCOPED_TRACE(std::string(c.code));
    // Row 0 must be ZipTooManyEntries with value 0, row 8 DataTooDeep with value 8; moving either
    // the enumerator or the row alone fails.
    EXPECT_EQ(static_cast<std::size_t>(c.error.kind()), i);
    EXPECT_EQ(c.error.kind(), c.kind);
    EXPECT_EQ(c.error.code(), c.code);
    EXPECT_EQ(c.error.catalogue_key(), "error." + std::string(c.code));
    // The text form is the code, then a colon, a space and the detail if there is one. Numbers
    // stay out of it: the entry limit of 512 does not show in "zip.entry_too_large:
    // OEBPS/big.xhtml".
    EXPECT_EQ(c.error.fmt(), c.text);
    EXPECT_EQ(c.error.max(), c.max);
    EXPECT_EQ(c.error.size(), c.size);
    EXPECT_EQ(c.error.version(), c.version);
    EXPECT_EQ(c.error.detail(), c.detail);
  }
}

// The separator depends on the detail having content, not on the kind, so an empty detail must not
// leave a trailing colon and space.
TEST(FormatError, DetailKindsWithAnEmptyDetailShowTheCodeAlone) {
  EXPECT_EQ(FormatError::zip_damaged("").fmt(), "zip.damaged");
  EXPECT_EQ(FormatError::zip_damaged("bad central directory").fmt(), "zip.damaged: bad central directory");
  EXPECT_EQ(FormatError::notebook_damaged("").fmt(), "notebook.damaged");
  EXPECT_EQ(FormatError::ebook_damaged("").fmt(), "ebook.damaged");
}

TEST(FormatError, CodesAreLowerCaseWithOneDotAndDistinct) {
  std::set<std::string_view> seen;
  // The temporary vector lives until the loop ends, so the views collected in the set can be
  // compared on every pass.
  for (const Case& c : cases()) {
    const std::string_view code = c.error.code();
    EXPECT_EQ(std::count(code.begin(), code.end(), '.'), 1) << code;
    for (const char ch : code) {
      // Digits are allowed because of codes such as embed.bad_base64.
      EXPECT_TRUE(ch == '.' || ch == '_' || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9')) << code;
    }
    // insert reports false in second when the code is already in the set, which is how two kinds
    // sharing a code are found.
    EXPECT_TRUE(seen.insert(code).second) << code;
  }
}

// Collects the names between braces, each once and sorted: "{size} of {max}, {size}" gives max and
// size. A brace that is not closed ends the scan, and text without braces gives an empty set.
std::set<std::string> placeholders(std::string_view text) {
  std::set<std::string> names;
  for (std::size_t open = text.find('{'); open != std::string_view::npos; open = text.find('{', open + 1)) {
    const std::size_t close = text.find('}', open);
    if (close == std::string_view::npos) break;
    names.emplace(text.substr(open + 1, close - open - 1));
  }
  return names;
}

// Both catalogues hold every key, with only variables the error carries and
// the same variables in both languages.
TEST(FormatError, CatalogueMessagesUseOnlyCarriedValues) {
  for (const Case& c : cases()) {
    const FormatError& e = c.error;
    SCOPED_TRACE(e.catalogue_key());
    const auto en = core::i18n::plain(core::Lang::En, e.catalogue_key());
    const auto es = core::i18n::plain(core::Lang::Es, e.catalogue_key());
    // Both messages are dereferenced below, so a missing one has to end the test here rather than
    // merely be recorded.
    ASSERT_TRUE(en.has_value());
    ASSERT_TRUE(es.has_value());
    EXPECT_NE(*en, *es);
    const std::set<std::string> vars = placeholders(*en);
    // Sets are compared, so a translation may reorder or repeat its variables but not add or drop
    // one.
    EXPECT_EQ(vars, placeholders(*es));
    // The check runs one way: a message may leave out a value the error holds, but may not name
    // one it lacks. A name other than these four fails for every kind.
    for (const std::string& var : vars) {
      // The accessors are tested for presence, not for content, so a limit of 0 or an empty detail
      // still counts as carried.
      const bool carried = (var == "max" && e.max()) || (var == "size" && e.size()) ||
                           (var == "version" && e.version()) || (var == "detail" && e.detail());
      EXPECT_TRUE(carried) << var;
    }
  }
  // The two damaged kinds need messages of their own. If both keys were missing, the two empty
  // optionals would be equal and this would fail too.
  EXPECT_NE(core::i18n::plain(core::Lang::En, "error.notebook.damaged"),
            core::i18n::plain(core::Lang::En, "error.ebook.damaged"));
}

}  // namespace format_error_test
}  // namespace pilvar::emit::formats
