/*
 * Checks what a PvrWorld answers when it is asked for sources, raw bytes, fonts and today's date.
 * Nearly every test builds its world through one helper that pins the embedded fonts, then asks
 * for files by the ids that project_id makes from paths. An id can lead to the main markup, a
 * built-in template, a file handed over in memory, or an error whose variant the test inspects.
 * Results are asserted before they are dereferenced, since a failed lookup holds no value.
 */
#include <gtest/gtest.h>

#include <string>
#include <variant>

#include "pilvar/render/templates.hpp"
#include "pilvar/render/world.hpp"
#include "selvo/library/file_error.hpp"
#include "selvo/syntax/package.hpp"
#include "selvo/syntax/path.hpp"
#include "selvo/utils/fault.hpp"

namespace pilvar::render {
namespace world_test {

namespace lib = selvo::library;

// Returns null after recording a failure, because gtest's ASSERT macros can't be used in a
// function that returns a value; callers assert the pointer before using it. With `text_outlives`
// true, the text behind `markup` must stay alive as long as the world.
std::unique_ptr<PvrWorld> make_world(std::string_view markup, std::vector<WorldFile> files = {},
                                     RenderSettings settings = {}, bool text_outlives = false) {
  // Overrides whatever the caller set, so that no result depends on the fonts of the computer
  // running the tests.
  settings.system_fonts = false;
  auto world = PvrWorld::with_fonts(markup, std::move(files), settings, FontSet::embedded_only(), text_outlives);
  if (!world) {
    ADD_FAILURE() << world.error().message;
    return nullptr;
  }
  return std::move(*world);
}

lib::Bytes bytes_of(std::string_view text) {
  return lib::Bytes(std::vector<std::uint8_t>(text.begin(), text.end()));
}

std::string text_of(const lib::Bytes& bytes) {
  const auto slice = bytes.as_slice();
  return std::string(slice.begin(), slice.end());
}

TEST(ProjectId, ResolvesPiecesToOnePath) {
  const FileId expected = world::project_id("/a/c.svo");
  // In the first path "." drops out and "b/.." cancels, which leaves /a/c.svo; a missing or
  // doubled slash changes nothing either.
  for (std::string_view path : {"/a/./b/../c.svo", "a/c.svo", "/a//c.svo", "//a/c.svo", "/a/c.svo"}) {
    EXPECT_EQ(world::project_id(path), expected) << path;
  }
  EXPECT_EQ(expected.get().vpath().text(), "/a/c.svo");
  EXPECT_TRUE(expected.get().root().is_project());
}

TEST(ProjectId, InvalidPathIsAnInternalFault) {
  // A backslash is refused, and so is climbing above the root: "/a/../../b" enters a, returns to
  // the root, then steps once more.
  for (std::string_view path : {"/a\\b.svo", "/..", "/a/../../b"}) {
    EXPECT_THROW(world::project_id(path), selvo::utils::InternalError) << path;
  }
}

TEST(PvrWorld, MainFileAsSourceAndBytes) {
  const std::string markup = "= Hello\nSome *text*.";
  auto world = make_world(markup);
  ASSERT_TRUE(world);
  EXPECT_EQ(world->main_file(), world::project_id("/main.svo"));
  auto source = world->source(world->main_file());
  ASSERT_TRUE(source);
  EXPECT_EQ(source->text(), markup);
  auto bytes = world->file(world->main_file());
  ASSERT_TRUE(bytes);
  EXPECT_EQ(text_of(*bytes), markup);
}

// The world keeps a copy of the text, or reads the caller's, which
// outlives it.
class MainTreeReleased : public ::testing::TestWithParam<bool> {};

TEST_P(MainTreeReleased, MainSourceParsedAgain) {
  const std::string markup = "= Hello\nSome *text* #(1 + 2).";
  auto world = make_world(markup, {}, {}, GetParam());
  ASSERT_TRUE(world);
  auto before = world->source(world->main_file());
  ASSERT_TRUE(before);
  const selvo::utils::Hash128 hash = before->hash();
  const selvo::syntax::SyntaxNode tree = before->root();
  // Overwrites the result with an error so that the test gives up its own Source before the
  // release; the error is never looked at.
  before = selvo::utils::unexpected(lib::FileError(lib::FileError::NotSource{}));
  world->release_main_tree();
  // A second release with nothing asked in between must do no harm.
  world->release_main_tree();
  // Bytes are asked for first, while no source has been requested since the release.
  auto bytes = world->file(world->main_file());
  ASSERT_TRUE(bytes);
  EXPECT_EQ(text_of(*bytes), markup);
  // The first ask follows the release directly; the second must give the same answer once a source
  // has been handed out again.
  for (int ask = 0; ask < 2; ++ask) {
    auto after = world->source(world->main_file());
    ASSERT_TRUE(after);
    EXPECT_EQ(after->text(), markup);
    EXPECT_EQ(after->hash(), hash);
    // The same tree with the same numbers, so that spans made from the
    // first resolve in the second.
    EXPECT_EQ(selvo::utils::hash128(after->root()), selvo::utils::hash128(tree));
    EXPECT_EQ(world->main_source().hash(), hash);
  }
  bytes = world->file(world->main_file());
  ASSERT_TRUE(bytes);
  EXPECT_EQ(text_of(*bytes), markup);
}

INSTANTIATE_TEST_SUITE_P(PvrWorld, MainTreeReleased, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           // Names the cases in the test output in place of the indices 0 and 1.
                           return info.param ? std::string("Borrowed") : std::string("Kept");
                         });

TEST(PvrWorld, EmptyMarkupIsAnEmptySource) {
  auto world = make_world("");
  ASSERT_TRUE(world);
  auto source = world->source(world->main_file());
  ASSERT_TRUE(source);
  EXPECT_EQ(source->text(), "");
}

TEST(PvrWorld, TemplatesAreSharedAcrossWorlds) {
  auto first = make_world("a");
  auto second = make_world("b");
  ASSERT_TRUE(first && second);
  const FileId theme = world::project_id("/pilvar/theme.svo");
  auto one = first->source(theme);
  auto two = second->source(theme);
  ASSERT_TRUE(one && two);
  EXPECT_EQ(one->hash(), two->hash());
  // Relies on the theme being the first entry of the template table; reordering the table breaks
  // this test.
  EXPECT_EQ(one->text(), templates::table().front().text);
  auto bytes = first->file(theme);
  ASSERT_TRUE(bytes);
  EXPECT_EQ(text_of(*bytes), templates::table().front().text);
}

TEST(PvrWorld, ServesTheCodeThemeAndSyntax) {
  auto world = make_world("");
  ASSERT_TRUE(world);
  auto theme = world->file(world::project_id(templates::kCodeThemePath));
  ASSERT_TRUE(theme);
  EXPECT_EQ(text_of(*theme), templates::code_theme().text);
  auto syntax = world->file(world::project_id(templates::kSyntaxPath));
  ASSERT_TRUE(syntax);
  EXPECT_EQ(text_of(*syntax), templates::code_syntax().text);
}

TEST(PvrWorld, InMemoryFilesAreBytesNotSources) {
  const FileId image = world::project_id("/inputs/0.png");
  auto world = make_world("", {{image, bytes_of("PNGDATA")}});
  ASSERT_TRUE(world);
  auto bytes = world->file(image);
  ASSERT_TRUE(bytes);
  EXPECT_EQ(text_of(*bytes), "PNGDATA");
  auto source = world->source(image);
  ASSERT_FALSE(source);
  // The same id just gave bytes, so the error has to say that the file is no source, not that it
  // is missing.
  EXPECT_TRUE(std::holds_alternative<lib::FileError::NotSource>(source.error().variant()));
}

TEST(PvrWorld, OtherPathsAreNotFound) {
  auto world = make_world("");
  ASSERT_TRUE(world);
  // The last path exists on Unix systems, so finding it would mean that the world had read the
  // disk.
  for (std::string_view path : {"/missing.svo", "/images/a.png", "/etc/passwd"}) {
    const FileId id = world::project_id(path);
    auto file = world->file(id);
    ASSERT_FALSE(file) << path;
    const auto* missing = std::get_if<lib::FileError::NotFound>(&file.error().variant());
    ASSERT_NE(missing, nullptr) << path;
    // The error carries the path without its leading slash: "/images/a.png" is reported as
    // "images/a.png".
    EXPECT_EQ(missing->path, path.substr(1));
    EXPECT_FALSE(world->source(id)) << path;
  }
}

TEST(PvrWorld, PackagesAreNotFound) {
  auto world = make_world("");
  ASSERT_TRUE(world);
  auto spec = selvo::syntax::PackageSpec::from_str("@preview/example:0.1.0");
  ASSERT_TRUE(spec);
  const FileId id = FileId::create(selvo::syntax::RootedPath(
      selvo::syntax::VirtualRoot::package(*spec), selvo::syntax::VirtualPath::create("/selvo.toml").value()));
  auto file = world->file(id);
  ASSERT_FALSE(file);
  // The reason is nested: the file error wraps a package error, which has its own variant and
  // names the package asked for.
  const auto* package = std::get_if<lib::FileError::Package>(&file.error().variant());
  ASSERT_NE(package, nullptr);
  const auto* not_found = std::get_if<lib::PackageError::NotFound>(&package->error.variant());
  ASSERT_NE(not_found, nullptr);
  EXPECT_EQ(not_found->spec, *spec);
}

TEST(PvrWorld, FontsPastTheSetAreNone) {
  auto world = make_world("");
  ASSERT_TRUE(world);
  const std::size_t count = FontSet::embedded_only()->size();
  // With an empty set, `count - 1` would wrap around to a huge index.
  ASSERT_GT(count, 0u);
  EXPECT_TRUE(world->font(count - 1));
  EXPECT_FALSE(world->font(count));
  EXPECT_EQ(world->font_book()->get().infos().size(), count);
}

TEST(PvrWorld, FixedDateFixesToday) {
  RenderSettings settings;
  settings.fixed_date = FixedDate{2024, 2, 29};
  auto world = make_world("", {}, settings);
  ASSERT_TRUE(world);
  auto today = world->today(std::nullopt);
  ASSERT_TRUE(today);
  EXPECT_EQ(*today, *lib::Datetime::from_ymd(2024, 2, 29));
}

TEST(PvrWorld, SystemClockGivesTheSameDayEveryTime) {
  auto world = make_world("");
  ASSERT_TRUE(world);
  auto first = world->today(std::nullopt);
  ASSERT_TRUE(first);
  // Reading the clock anew at each call could give two dates if midnight fell between them.
  EXPECT_EQ(world->today(std::nullopt), first);
}

TEST(PvrWorld, InvalidFixedDateIsASettingsError) {
  // 2023 is no leap year, and neither is 2100, which divides by 100 but not by 400; the others
  // have month 13, day 0 or a year of five digits.
  for (FixedDate date : {FixedDate{2023, 2, 29}, FixedDate{2024, 13, 1}, FixedDate{2024, 1, 0},
                         FixedDate{10000, 1, 1}, FixedDate{-10000, 1, 1}, FixedDate{2100, 2, 29}}) {
    // A true result means that the date was refused.
    EXPECT_TRUE(check_fixed_date(date)) << date.year << "-" << int(date.month) << "-" << int(date.day);
    RenderSettings settings;
    settings.fixed_date = date;
    // Calls with_fonts directly, since make_world would record the expected error as a test
    // failure.
    auto world = PvrWorld::with_fonts("", {}, settings, FontSet::embedded_only());
    ASSERT_FALSE(world);
    EXPECT_NE(world.error().message.find("fixed date"), std::string::npos) << world.error().message;
  }
  // The accepted edges: 2000 divides by 400 and so has a 29 February, and the years run from -9999
  // to 9999 inclusive.
  for (FixedDate date : {FixedDate{2000, 2, 29}, FixedDate{-9999, 1, 1}, FixedDate{9999, 12, 31}}) {
    EXPECT_FALSE(check_fixed_date(date)) << date.year;
  }
}

}  // namespace world_test
}  // namespace pilvar::render
