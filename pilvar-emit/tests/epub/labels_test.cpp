/*
 * Checks how ids of a book become label names. One table feeds single texts to sanitize; another
 * builds Labels from the ids of whole chapters and looks each id up again. The names expected
 * there consist of a document prefix, the chapter number, the sanitized id and, where two ids
 * collide, a numeric suffix.
 */
#include "pilvar/emit/formats/epub/labels.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pilvar::emit::formats::epub::labels {
namespace labels_test {

struct SanitizeCase {
  const char* name;
  std::string text;
  std::string expected;
};

// The constructor of std::string repeats single bytes only; this also repeats a character of
// several bytes.
std::string repeat(std::string_view piece, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

class SanitizeTest : public ::testing::TestWithParam<SanitizeCase> {};

TEST_P(SanitizeTest, KeepsLettersDigitsAndHyphens) { EXPECT_EQ(sanitize(GetParam().text), GetParam().expected); }

// Replacement and length both go by characters, not bytes: a two-byte letter gives one "_", and
// 130 of them, 260 bytes, are cut to 120. In "cut_at_characters" the first two-byte letter is
// character 120 and stays as "_", the second is dropped. A byte that is not valid UTF-8 gives one
// "_" too. Its literal is split because "b" would otherwise be read as a hex digit.
INSTANTIATE_TEST_SUITE_P(
    Texts, SanitizeTest,
    ::testing::Values(SanitizeCase{"space", "Note 1", "Note_1"}, SanitizeCase{"kept", "a-Z_9", "a-Z_9"},
                      SanitizeCase{"punctuation", "x.y:z", "x_y_z"},
                      SanitizeCase{"non_ascii_letters", "\xC3\xA9t\xC3\xA9", "_t_"},
                      SanitizeCase{"only_non_ascii", "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E", "___"},
                      SanitizeCase{"long", std::string(300, 'a'), std::string(120, 'a')},
                      SanitizeCase{"long_non_ascii", repeat("\xC3\xA9", 130), std::string(120, '_')},
                      SanitizeCase{"cut_at_characters", std::string(119, 'a') + "\xC3\xA9\xC3\xA9",
                                   std::string(119, 'a') + "_"},
                      SanitizeCase{"invalid_bytes",
                                   "a\xFF"
                                   "b",
                                   "a_b"}),
    [](const ::testing::TestParamInfo<SanitizeCase>& info) { return std::string(info.param.name); });

// The label names of the ids of every chapter, or "-" for an id without one.
std::vector<std::vector<std::string>> names(const Labels& labels, const std::vector<std::vector<std::string>>& ids) {
  std::vector<std::vector<std::string>> out;
  for (std::size_t c = 0; c < ids.size(); ++c) {
    // The row is added before the ids are read, so a chapter without ids keeps its empty place.
    out.emplace_back();
    for (const std::string& id : ids[c]) {
      const std::optional<svo::Label> label = labels.id(c, id);
      out.back().push_back(label ? label->name() : "-");
    }
  }
  return out;
}

// The outer index of both lists is the chapter number, and each expected name stands where its id
// stands.
struct LabelsCase {
  const char* name;
  std::uint32_t document;
  std::vector<std::vector<std::string>> ids;
  std::vector<std::vector<std::string>> expected;
};

class LabelsTest : public ::testing::TestWithParam<LabelsCase> {};

TEST_P(LabelsTest, GivesUniqueLabels) {
  // All labels are settled here, in the order of the ids, before the first one is looked up.
  const Labels labels = Labels::make(GetParam().document, GetParam().ids);
  EXPECT_EQ(names(labels, GetParam().ids), GetParam().expected);
}

const std::string kLong(300, 'n');
// The limit of 120 characters applies to the id part alone; the prefix, and later the suffix, come
// on top of it.
const std::string kLongStem = "epub-0-" + std::string(120, 'n');

// Collisions are settled after sanitizing, by counting up from 2 until a form is free. For
// "a_b-2", "a b" and "a.b" the second takes "a_b"; the third finds "a_b" and "a_b-2" taken and
// gets "a_b-3". The same id twice in a chapter is no collision and shares one label. Document 0
// has no number in its prefix, document 2 gives "epub2-".
INSTANTIATE_TEST_SUITE_P(
    Books, LabelsTest,
    ::testing::Values(LabelsCase{"same_stem_in_one_chapter",
                                 0,
                                 {{}, {}, {}, {}, {"Note 1", "Note_1"}},
                                 {{}, {}, {}, {}, {"epub-4-Note_1", "epub-4-Note_1-2"}}},
                      LabelsCase{"repeated_id_keeps_first", 0, {{"a", "a"}}, {{"epub-0-a", "epub-0-a"}}},
                      LabelsCase{"same_id_in_two_chapters", 0, {{"a"}, {"a"}}, {{"epub-0-a"}, {"epub-1-a"}}},
                      LabelsCase{"merged_part", 2, {{"x"}}, {{"epub2-0-x"}}},
                      LabelsCase{"long_ids_share_a_stem",
                                 0,
                                 {{kLong, kLong + "tail", kLong + "end"}},
                                 {{kLongStem, kLongStem + "-2", kLongStem + "-3"}}},
                      LabelsCase{"suffix_skips_taken_forms",
                                 0,
                                 {{"a_b-2", "a b", "a.b"}},
                                 {{"epub-0-a_b-2", "epub-0-a_b", "epub-0-a_b-3"}}},
                      LabelsCase{"non_ascii_id", 0, {{"\xC3\xA9\xC3\xA9"}}, {{"epub-0-__"}}}),
    [](const ::testing::TestParamInfo<LabelsCase>& info) { return std::string(info.param.name); });

TEST(LabelsTest, ChapterLabelsAndUnknownIds) {
  const Labels own = Labels::make(0, {{"a"}, {}});
  EXPECT_EQ(own.chapter(0).name(), "epub-0");
  // A chapter label is made from the number alone: 12 works although only two chapters were given.
  EXPECT_EQ(own.chapter(12).name(), "epub-12");
  EXPECT_EQ(Labels::make(3, {}).chapter(1).name(), "epub3-1");
  EXPECT_EQ(own.id(0, "b"), std::nullopt);
  // Ids are looked up per chapter. An id of another chapter, a chapter past the end and an empty
  // id all give no label, not an error.
  EXPECT_EQ(own.id(1, "a"), std::nullopt);
  EXPECT_EQ(own.id(7, "a"), std::nullopt);
  EXPECT_EQ(own.id(0, ""), std::nullopt);
}

}  // namespace labels_test
}  // namespace pilvar::emit::formats::epub::labels
