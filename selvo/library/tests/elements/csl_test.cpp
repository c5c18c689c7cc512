// Citation styles: the archive of built-in styles, the cast of a style
// argument, loading, the value form, and the equality and hashing of style
// field values.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "engine_fixture.hpp"
#include "selvo/library/elements/model/bibliography_elem.hpp"
#include "selvo/library/elements/model/cite_elem.hpp"
#include "selvo/library/foundations/arg_instances.hpp"
#include "selvo/library/foundations/str.hpp"
#include "selvo/library/model/csl.hpp"
#include "selvo/library/style/getters.hpp"
#include "selvo/syntax/path.hpp"
#include "selvo/utils/fault.hpp"

namespace selvo::library {
namespace csl_test {

using testing::span;
using testing::TestEngine;

// A small style that loads: a root in the CSL namespace and a `citation` with a `layout`. The
// error table further down takes these parts away one at a time.
constexpr std::string_view kIndependent = R"(<?xml version="1.0" encoding="utf-8"?>
<style xmlns="http://purl.org/net/xbiblio/csl" class="in-text" version="1.0">
  <info><title>Tiny</title><id>tiny</id></info>
  <citation><layout><text variable="citation-number"/></layout></citation>
</style>)";

// Has a link to a parent style and no `citation`. The loader must report the parent and not the
// missing element.
constexpr std::string_view kDependent = R"(<?xml version="1.0" encoding="utf-8"?>
<style xmlns="http://purl.org/net/xbiblio/csl" class="in-text" version="1.0">
  <info>
    <title>Some Journal</title>
    <link href="http://example.org/styles/parent" rel="independent-parent"/>
  </info>
</style>)";

Bytes bytes_of(std::string_view text) { return Bytes(SharedString(text)); }

// Builds the source without going through the cast, so a test can pair a style with a message of
// its own, such as "m".
CslSource named(std::size_t number, std::optional<std::string_view> deprecation = std::nullopt) {
  std::optional<Str> message;
  if (deprecation) message = Str(*deprecation);
  return CslSource(CslSource::Named{BuiltinStyle::from_number(number), std::move(message)});
}

// Builds the expected warning from the name as given and the canonical name, both in the form that
// `str::repr` writes.
std::string deprecation_of(std::string_view name, std::string_view replacement) {
  return "style " + str::repr(name) + " has been deprecated in favor of " + str::repr(replacement);
}

// ---- The archive ---------------------------------------------------------------------

TEST(CslArchive, HoldsEightyStylesWithNinetyThreeNames) {
  std::set<std::string_view> names;
  // `count` takes every name and the set only distinct ones. Both reaching 93 shows that no name
  // belongs to two styles.
  std::size_t count = 0;
  for (std::size_t number = 0; number < BuiltinStyle::kCount; ++number) {
    const BuiltinStyle style = BuiltinStyle::from_number(number);
    EXPECT_EQ(style.number(), number);
    // Every style needs at least one name, because the first one serves as its canonical name in
    // the cast and in the value form.
    ASSERT_FALSE(style.names().empty());
    EXPECT_FALSE(style.display_name().empty());
    for (std::string_view name : style.names()) {
      names.insert(name);
      ++count;
      // Every name leads back to its own style.
      EXPECT_EQ(BuiltinStyle::by_name(name), style) << name;
    }
  }
  EXPECT_EQ(count, 93u);
  EXPECT_EQ(names.size(), 93u);
  // Valid numbers run from 0 to 79, so 80 is the first one past the end.
  EXPECT_THROW(BuiltinStyle::from_number(80), utils::InternalError);
}

TEST(CslArchive, NamesAndTitles) {
  struct Row {
    std::size_t number;
    std::vector<std::string_view> names;
    std::string_view title;
  };
  // The first name in a row is the canonical one and the others are its aliases, compared in
  // order. The rows include the first and last numbers, a name with a non-ASCII letter (32) and a
  // style with four names (53).
  const Row rows[] = {
      {0, {"alphanumeric"}, "Alphanumeric"},
      {11, {"american-psychological-association", "apa"}, "APA Style 7th edition"},
      {22, {"bristol-university-press"}, "Bristol University Press"},
      {23, {"british-medical-journal", "bmj"}, "BMJ"},
      {26,
       {"chicago-notes", "chicago-fullnotes"},
       "Chicago Manual of Style 18th edition (notes and bibliography)"},
      {29,
       {"cse-citation-sequence-brackets-8th-edition", "council-of-science-editors"},
       "CSE Manual: Scientific Style and Format 8th edition (citation-sequence, brackets)"},
      {30,
       {"cse-name-year", "council-of-science-editors-author-date"},
       "CSE Manual: Scientific Style and Format 9th edition (name-year)"},
      {32,
       {"deutsche-gesellschaft-für-psychologie"},
       "Deutsche Gesellschaft für Psychologie 5. Auflage (Deutsch)"},
      {46,
       {"institute-of-electrical-and-electronics-engineers", "ieee"},
       "IEEE Reference Guide version 11.29.2023"},
      {52,
       {"modern-humanities-research-association-notes", "modern-humanities-research-association"},
       "MHRA Style Guide 4th edition (notes)"},
      {53,
       {"modern-language-association", "mla", "modern-language-association-8", "mla-8"},
       "MLA Handbook 9th edition (in-text citations)"},
      {56,
       {"nlm-citation-sequence", "vancouver"},
       "NLM/Vancouver: Citing Medicine 2nd edition (citation-sequence)"},
      {57,
       {"nlm-citation-sequence-superscript", "vancouver-superscript"},
       "NLM/Vancouver: Citing Medicine 2nd edition (citation-sequence, superscript)"},
      {59, {"public-library-of-science", "plos"}, "Public Library of Science"},
      {79, {"turabian-fullnote-8"}, "Turabian 8th edition (full note)"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.number);
    const BuiltinStyle style = BuiltinStyle::from_number(row.number);
    // Copies the style's names into a vector so that they can be compared with the row, order
    // included.
    EXPECT_EQ(std::vector<std::string_view>(style.names().begin(), style.names().end()), row.names);
    EXPECT_EQ(style.display_name(), row.title);
  }
  // The accessor leads to style 46, whose second name is the short alias.
  EXPECT_EQ(BuiltinStyle::ieee().names()[1], "ieee");
}

TEST(CslArchive, EveryStyleLoadsOnceWithItsOwnHash) {
  std::set<utils::Hash128> hashes;
  for (std::size_t number = 0; number < BuiltinStyle::kCount; ++number) {
    const BuiltinStyle style = BuiltinStyle::from_number(number);
    SCOPED_TRACE(style.names()[0]);
    const CslStyle loaded = CslStyle::from_archived(style);
    // Compares addresses: loading the same style again must give the object parsed the first time,
    // not an equal second one.
    EXPECT_EQ(&CslStyle::from_archived(style).style(), &loaded.style());
    hashes.insert(loaded.hash());
  }
  // With one hash per style and none repeated, the set has as many entries as there are styles.
  EXPECT_EQ(hashes.size(), BuiltinStyle::kCount);
}

// ---- Casting -----------------------------------------------------------------------

struct CastRow {
  std::string_view text;
  // The style number, or -1 for a data source, or -2 for an error.
  int style;
  // The deprecation message (for a style) or the error message.
  std::string message;
};

TEST(CslSourceCast, NamesPathsAndErrors) {
  // Names match exactly, case included, and an alias leads to the number of its style. A string
  // that is no name counts as a path only if its last component has an extension: "styles/my.csl/"
  // passes despite the slash, and so does "a." with an empty extension. ".hidden" and ".." have
  // none. "styles/apa" is unknown although "apa" alone is a name.
  const CastRow rows[] = {
      {"ieee", 46, ""},
      {"institute-of-electrical-and-electronics-engineers", 46, ""},
      {"apa", 11, ""},
      {"mla", 53, ""},
      {"bmj", 23, ""},
      {"plos", 59, ""},
      {"alphanumeric", 0, ""},
      {"mla-8", 53, deprecation_of("mla-8", "modern-language-association")},
      {"modern-language-association-8", 53,
       deprecation_of("modern-language-association-8", "modern-language-association")},
      {"vancouver", 56, deprecation_of("vancouver", "nlm-citation-sequence")},
      {"vancouver-superscript", 57,
       deprecation_of("vancouver-superscript", "nlm-citation-sequence-superscript")},
      {"chicago-fullnotes", 26, deprecation_of("chicago-fullnotes", "chicago-notes")},
      {"council-of-science-editors", 29,
       deprecation_of("council-of-science-editors", "cse-citation-sequence-brackets-8th-edition")},
      {"council-of-science-editors-author-date", 30,
       deprecation_of("council-of-science-editors-author-date", "cse-name-year")},
      {"modern-humanities-research-association", 52,
       deprecation_of("modern-humanities-research-association",
                      "modern-humanities-research-association-notes")},
      {"foo", -2, "unknown style: foo"},
      {"Chicago-Notes", -2, "unknown style: Chicago-Notes"},
      {"my-style", -2, "unknown style: my-style"},
      {".hidden", -2, "unknown style: .hidden"},
      {"styles/apa", -2, "unknown style: styles/apa"},
      {"..", -2, "unknown style: .."},
      {"my-style.csl", -1, ""},
      {"my.csl", -1, ""},
      {"styles/my.csl", -1, ""},
      {"styles/my.csl/", -1, ""},
      {"a.", -1, ""},
  };
  for (const CastRow& row : rows) {
    SCOPED_TRACE(row.text);
    for (const Value& value : {Value::from_str(Str(row.text))}) {
      auto cast = CslSource::from_value(value);
      if (row.style == -2) {
        ASSERT_FALSE(cast.has_value());
        EXPECT_EQ(cast.error().message, row.message);
        // A failed name gives the bare message, without suggestions.
        EXPECT_TRUE(cast.error().hints.empty());
        continue;
      }
      ASSERT_TRUE(cast.has_value()) << cast.error().message;
      if (row.style == -1) {
        ASSERT_NE(cast.value().as_data(), nullptr);
        // A path goes back to the string it was given as, so casting and converting loses nothing.
        EXPECT_EQ(cast.value().into_value(), value);
        continue;
      }
      // `style` is compared as a number only from here on: the rows with -1 and -2 have already
      // moved on to the next value.
      const CslSource::Named* source = cast.value().as_named();
      ASSERT_NE(source, nullptr);
      EXPECT_EQ(source->style.number(), row.style);
      // A message is expected exactly where the row has one, so plain names and undeprecated
      // aliases must come without it.
      EXPECT_EQ(source->deprecation.has_value(), !row.message.empty());
      if (source->deprecation) {
        EXPECT_EQ(std::string_view(*source->deprecation), row.message);
      }
    }
  }
}

TEST(CslSourceCast, OtherValuesAreDataSources) {
  const Bytes data = bytes_of(kIndependent);
  auto bytes = CslSource::from_value(Value::from_bytes(data));
  ASSERT_TRUE(bytes.has_value());
  ASSERT_NE(bytes.value().as_data(), nullptr);
  // Bytes are kept as a data source and not read here, so the cast does not tell whether they hold
  // a usable style.
  EXPECT_EQ(*bytes.value().as_data(), DataSource(data));

  const Value wrong = Value::from_int(5);
  auto failed = CslSource::from_value(wrong);
  ASSERT_FALSE(failed.has_value());
  // An integer is neither a string nor bytes. The error is the one the data source's own cast
  // gives for that value, without a list of style names.
  EXPECT_EQ(failed.error(), FromValue<DataSource>::info().error(wrong));
}

TEST(CslSourceCast, InputListsTheTypesThenEveryName) {
  const CastInfo& info = CslSource::input();
  // The same address on both calls shows that the list is built once and then kept.
  EXPECT_EQ(&info, &CslSource::input());
  const std::span<const CastInfo> members = info.members();
  // Three accepted types and one entry per name make 96 members.
  ASSERT_EQ(members.size(), 3u + 93u);
  const CastInfo types = FromValue<DataSource>::info();
  ASSERT_EQ(types.members().size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(members[i], types.members()[i]);
  // Walks on from the third type, style by style. Each style gives its canonical name with the
  // display title, then one entry per alias that points back to the canonical name; style 53
  // therefore takes four places. The order of the styles is that of their numbers.
  std::size_t at = 3;
  for (std::size_t number = 0; number < BuiltinStyle::kCount; ++number) {
    const BuiltinStyle style = BuiltinStyle::from_number(number);
    const std::string_view canonical = style.names()[0];
    EXPECT_EQ(members[at++], CastInfo::value(Value::from_str(Str(canonical)), style.display_name()));
    for (std::string_view alias : style.names().subspan(1)) {
      EXPECT_EQ(members[at++], CastInfo::value(Value::from_str(Str(alias)),
                                               "A short alias of `" + std::string(canonical) + "`"));
    }
  }
}

TEST(CslSource, ValueFormIsTheCanonicalName) {
  const std::pair<std::size_t, std::string_view> rows[] = {{46, "institute-of-electrical-and-electronics-engineers"},
                                                           {53, "modern-language-association"},
                                                           {26, "chicago-notes"},
                                                           {0, "alphanumeric"},
                                                           {79, "turabian-fullnote-8"}};
  // These sources are built without a message, so only the style number decides the text. Number
  // 46 gives the long name and not "ieee".
  for (const auto& [number, text] : rows) {
    EXPECT_EQ(named(number).into_value(), Value::from_str(Str(text))) << number;
  }
  // A style given by an alias, deprecated or not, reads back as its
  // canonical name, and casting that value again warns about nothing.
  for (std::string_view given : {"mla", "mla-8", "modern-language-association"}) {
    const CslSource source = CslSource::from_value(Value::from_str(Str(given))).value();
    EXPECT_EQ(source.into_value(), Value::from_str(Str("modern-language-association"))) << given;
    // Casts the value a second time. For "mla-8" the first cast carries a warning message, but the
    // value form is the canonical name, so the second one carries none.
    const CslSource again = CslSource::from_value(source.into_value()).value();
    EXPECT_EQ(again.as_named()->style.number(), 53) << given;
    EXPECT_FALSE(again.as_named()->deprecation.has_value()) << given;
  }
}

TEST(CslSource, EqualityAndHashing) {
  const auto cast = [](std::string_view text) {
    return CslSource::from_value(Value::from_str(Str(text))).value();
  };
  // A source keeps the style and a possible message but not the name that was given. "ieee" and
  // the long name both come to style 46 without a message, so they are equal and hash alike.
  EXPECT_EQ(cast("ieee"), cast("institute-of-electrical-and-electronics-engineers"));
  EXPECT_EQ(utils::hash128(cast("ieee")),
            utils::hash128(cast("institute-of-electrical-and-electronics-engineers")));
  // A deprecated alias differs from the canonical name by its message.
  EXPECT_NE(cast("mla-8"), cast("modern-language-association"));
  EXPECT_NE(utils::hash128(cast("mla-8")), utils::hash128(cast("modern-language-association")));
  // Both aliases lead to style 53, but each message quotes the name as given, so the two sources
  // differ.
  EXPECT_NE(cast("mla-8"), cast("modern-language-association-8"));
  EXPECT_NE(cast("ieee"), cast("apa"));
  // A string never equals bytes of the same text.
  EXPECT_NE(cast("my.csl"), CslSource::from_value(Value::from_bytes(bytes_of("my.csl"))).value());
}

// ---- Styles from data --------------------------------------------------------------------

TEST(CslStyleFromData, ReadsIndependentStylesOnly) {
  struct Row {
    std::string_view name;
    std::string data;
    std::string message;  // empty for success
  };
  // Several rows lack one thing only. The "no namespace" row has both `citation` and `layout`, so
  // the namespace alone makes it fail, and the "no layout" row gets past the checks for root,
  // namespace and `citation`. The dependent row has no `citation` either but is reported by its
  // parent link.
  const Row rows[] = {
      {"independent", std::string(kIndependent), ""},
      {"dependent", std::string(kDependent),
       "failed to load CSL style (the style is dependent: it only names its parent style "
       "http://example.org/styles/parent)"},
      {"not CSL", "<html><body/></html>",
       "failed to load CSL style (the root element is `html`, not a CSL `style`)"},
      {"no namespace", "<style><citation><layout/></citation></style>",
       "failed to load CSL style (the style is not in the CSL namespace http://purl.org/net/xbiblio/csl)"},
      {"no citation", R"(<style xmlns="http://purl.org/net/xbiblio/csl"><info/></style>)",
       "failed to load CSL style (the style has no `citation` element)"},
      {"no layout", R"(<style xmlns="http://purl.org/net/xbiblio/csl"><citation/></style>)",
       "failed to load CSL style (the `citation` element has no `layout`)"},
      {"malformed", "<style",
       "failed to load CSL style (malformed XML: Error parsing start element tag at byte 5)"},
      {"empty", "", "failed to load CSL style (malformed XML: No document element found at byte 0)"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    auto style = CslStyle::from_data(bytes_of(row.data));
    if (row.message.empty()) {
      ASSERT_TRUE(style.has_value()) << style.error().message.str();
      continue;
    }
    ASSERT_FALSE(style.has_value());
    // Compares the whole text, so the reason in brackets is part of what callers may rely on.
    EXPECT_EQ(style.error().message.str(), row.message);
    // The error has no position of its own, even for malformed XML; there the byte is named only
    // within the message.
    EXPECT_EQ(style.error().position, ErrorPosition::unknown());
  }
}

TEST(CslStyleFromData, InvalidUtf8) {
  // Puts two bytes that cannot occur in UTF-8 after the first 40 characters, with valid text on
  // both sides. The encoding check has to report this before any XML error can.
  const std::string data =
      std::string(kIndependent.substr(0, 40)) + "\xff\xfe" + std::string(kIndependent.substr(40));
  const Bytes bytes =
      Bytes::copy_from(std::span(reinterpret_cast<const std::uint8_t*>(data.data()), data.size()));
  auto style = CslStyle::from_data(bytes);
  ASSERT_FALSE(style.has_value());
  // The expected error is built from the full data, the two bad bytes included.
  EXPECT_EQ(style.error(), LoadError::invalid_utf8(data));
  EXPECT_EQ(style.error().message.str(), "failed to convert to string (file is not valid UTF-8)");
}

TEST(CslStyleFromData, EqualBytesShareOneStyle) {
  const std::string text(kIndependent);
  // The two calls get separate byte buffers with the same text. Equal addresses of the parsed
  // styles show that the second call found the first one's result by its content.
  const CslStyle first = CslStyle::from_data(bytes_of(text)).value();
  const CslStyle second = CslStyle::from_data(bytes_of(std::string(text))).value();
  EXPECT_EQ(first, second);
  EXPECT_EQ(&first.style(), &second.style());
  // Never the hash of a built-in style, even of the same text.
  for (std::size_t number = 0; number < BuiltinStyle::kCount; ++number) {
    EXPECT_NE(first.hash(), CslStyle::from_archived(BuiltinStyle::from_number(number)).hash());
  }
  // One more newline at the end does not change what the XML says, yet it gives another style:
  // data is told apart by its bytes and not by its parsed form.
  const CslStyle other = CslStyle::from_data(bytes_of(text + "\n")).value();
  EXPECT_NE(first, other);
}

// ---- Loading ---------------------------------------------------------------------------

FileId project_file(std::string_view text) {
  // Takes a rooted path such as "/main.sv" and dereferences the created path at once, so the text
  // has to be a valid one.
  return FileId::create(
      syntax::RootedPath(syntax::VirtualRoot::project(), *syntax::VirtualPath::create(text)));
}

// A span that belongs to `file`. Relative paths in a source are resolved from the file of its
// span, so tests that load from disk need this and not a bare number.
Span span_in(FileId file) { return Span::from_number(file, 2).value(); }

TEST(CslStyleLoad, NamedStylesWarnOnlyForDeprecatedNames) {
  TestEngine t;
  // Style 46 is built without a message, so loading it must leave the sink empty.
  auto ieee = CslStyle::load(t.engine, {named(46), span(7)});
  ASSERT_TRUE(ieee.has_value());
  EXPECT_EQ(ieee.value().derived, CslStyle::from_archived(BuiltinStyle::ieee()));
  EXPECT_TRUE(t.sink.warnings().empty());

  const CslSource mla = CslSource::from_value(Value::from_str(Str("mla-8"))).value();
  // Loads the same source at the same span twice. Both loads succeed and give style 53, but the
  // sink ends up with a single warning.
  for (int i = 0; i < 2; ++i) {
    auto loaded = CslStyle::load(t.engine, {mla, span(8)});
    ASSERT_TRUE(loaded.has_value());
    // The source is kept with its message next to the loaded style, so later comparisons still see
    // the deprecated name.
    EXPECT_EQ(loaded.value().source, mla);
    EXPECT_EQ(loaded.value().derived, CslStyle::from_archived(BuiltinStyle::from_number(53)));
  }
  // Once per span and message.
  ASSERT_EQ(t.sink.warnings().size(), 1u);
  const SourceDiagnostic& warning = t.sink.warnings()[0];
  EXPECT_EQ(warning.level, DiagnosticLevel::Warning);
  EXPECT_EQ(warning.message.str(), deprecation_of("mla-8", "modern-language-association"));
  // The warning points at the span passed with the source, here 8.
  EXPECT_EQ(warning.location.span, span(8));
  EXPECT_TRUE(warning.hints.empty());
}

TEST(CslStyleLoad, EveryDeprecatedNameWarnsAndEveryPlainAliasDoesNot) {
  const std::pair<std::string_view, std::string_view> deprecated[] = {
      {"mla-8", "modern-language-association"},
      {"modern-language-association-8", "modern-language-association"},
      {"vancouver", "nlm-citation-sequence"},
      {"vancouver-superscript", "nlm-citation-sequence-superscript"},
      {"chicago-fullnotes", "chicago-notes"},
      {"council-of-science-editors", "cse-citation-sequence-brackets-8th-edition"},
      {"council-of-science-editors-author-date", "cse-name-year"},
      {"modern-humanities-research-association", "modern-humanities-research-association-notes"},
  };
  TestEngine t;
  // Gives each load a span of its own: the five plain aliases take 20 to 24 and the eight
  // deprecated names 25 to 32. No two warnings can then be merged for having the same span.
  std::uint64_t at = 20;
  for (std::string_view plain : {"ieee", "apa", "mla", "bmj", "plos"}) {
    const CslSource source = CslSource::from_value(Value::from_str(Str(plain))).value();
    ASSERT_TRUE(CslStyle::load(t.engine, {source, span(at++)}).has_value()) << plain;
  }
  // Checked before the deprecated names are loaded, because both groups use one sink.
  EXPECT_TRUE(t.sink.warnings().empty());
  for (const auto& [name, replacement] : deprecated) {
    SCOPED_TRACE(name);
    const CslSource source = CslSource::from_value(Value::from_str(Str(name))).value();
    // `at` moves on only after the span check at the end of the loop, so the load and the check
    // use the same number.
    auto loaded = CslStyle::load(t.engine, {source, span(at)});
    ASSERT_TRUE(loaded.has_value());
    // The style has to be the one its replacement names, so following the advice in the warning
    // does not change the output style.
    EXPECT_EQ(loaded.value().derived, CslStyle::from_archived(*BuiltinStyle::by_name(replacement)));
    ASSERT_FALSE(t.sink.warnings().empty());
    // New warnings go to the end, so the last one belongs to the load just made.
    const SourceDiagnostic& warning = t.sink.warnings()[t.sink.warnings().size() - 1];
    EXPECT_EQ(warning.message.str(), deprecation_of(name, replacement));
    EXPECT_EQ(warning.location.span, span(at++));
  }
  // One warning per deprecated name, eight in all, and none that came from a plain alias.
  EXPECT_EQ(t.sink.warnings().size(), std::size(deprecated));
}

TEST(CslStyleLoad, DataSources) {
  TestEngine t;
  const FileId main = project_file("/main.sv");
  // Both files are put into the test world under rooted paths, the first in a subfolder so that a
  // relative path has to be resolved to find it.
  t.world.set_file(project_file("/styles/tiny.csl"), bytes_of(kIndependent));
  t.world.set_file(project_file("/dependent.csl"), bytes_of(kDependent));

  auto bytes = CslStyle::load(t.engine, {CslSource(DataSource(bytes_of(kIndependent))), span(4)});
  ASSERT_TRUE(bytes.has_value()) << testing::describe(bytes);
  // The path is relative, and the span lies in "/main.sv", so "styles/tiny.csl" leads to
  // "/styles/tiny.csl".
  auto file = CslStyle::load(
      t.engine, {CslSource(DataSource(PathOrStr(std::string("styles/tiny.csl")))), span_in(main)});
  ASSERT_TRUE(file.has_value()) << testing::describe(file);
  // The same bytes from a file and inline: one parsed style.
  EXPECT_EQ(file.value().derived, bytes.value().derived);
  // The loaded styles are equal, but one source is a path and the other bytes. The field values
  // compare the source too, so they differ.
  EXPECT_NE(file.value(), bytes.value());

  auto dependent = CslStyle::load(t.engine, {CslSource(DataSource(bytes_of(kDependent))), span(4)});
  // The loader's message has no position, so the diagnostic is placed at the span given with the
  // source.
  EXPECT_EQ(testing::describe(dependent),
            "failed to load CSL style (the style is dependent: it only names its parent style "
            "http://example.org/styles/parent) @ " +
                std::to_string(span(4).number()));

  auto missing =
      CslStyle::load(t.engine, {CslSource(DataSource(PathOrStr(std::string("gone.csl")))), span_in(main)});
  ASSERT_FALSE(missing.has_value());
  // Compares only the start of the message, so this test does not fix the wording after it.
  EXPECT_TRUE(missing.error()[0].message.str().starts_with("file not found"))
      << missing.error()[0].message.str();

  // A detached span belongs to no file, so there is nothing to resolve "a.csl" from. The load
  // fails with a message about access and not with "file not found".
  auto detached =
      CslStyle::load(t.engine, {CslSource(DataSource(PathOrStr(std::string("a.csl")))), Span::detached()});
  ASSERT_FALSE(detached.has_value());
  EXPECT_EQ(detached.error()[0].message.str(), "cannot access file system from here");

  // An address is accepted by the cast because it has an extension, but loading it fails. The hint
  // tells the user why.
  auto remote = CslStyle::load(
      t.engine, {CslSource(DataSource(PathOrStr(std::string("https://example.org/a.csl")))), span_in(main)});
  ASSERT_FALSE(remote.has_value());
  ASSERT_EQ(remote.error()[0].hints.size(), 1u);
  EXPECT_EQ(remote.error()[0].hints[0].text.str(), "network access is not supported");
}

// ---- Style field values -----------------------------------------------------------------

TEST(CslStyleField, EqualityAndHashing) {
  // A field value pairs the source with the loaded style. Building both by hand lets the cases
  // below vary the message while the loaded style stays the same.
  const CslStyleField ieee{named(46), CslStyle::from_archived(BuiltinStyle::ieee())};
  const CslStyleField ieee_again{named(46), CslStyle::from_archived(BuiltinStyle::ieee())};
  const CslStyleField deprecated{named(53, "m"), CslStyle::from_archived(BuiltinStyle::from_number(53))};
  const CslStyleField canonical{named(53), CslStyle::from_archived(BuiltinStyle::from_number(53))};
  const CslStyleField other_message{named(53, "n"), CslStyle::from_archived(BuiltinStyle::from_number(53))};
  EXPECT_EQ(ieee, ieee_again);
  EXPECT_EQ(utils::hash128(ieee), utils::hash128(ieee_again));
  // All three sources name style 53 and share the loaded style, so the message alone makes them
  // differ, in equality and in hash.
  EXPECT_NE(deprecated, canonical);
  EXPECT_NE(deprecated, other_message);
  EXPECT_NE(utils::hash128(deprecated), utils::hash128(canonical));
  EXPECT_EQ(default_bibliography_style(), ieee);
  // Equal addresses show that the default is built once and handed out by reference.
  EXPECT_EQ(&default_bibliography_style(), &default_bibliography_style());
  // Only the source goes into the value form, which gives the canonical name and not the style's
  // data.
  EXPECT_EQ(into_value(ieee), Value::from_str(Str("institute-of-electrical-and-electronics-engineers")));
}

// ---- Arguments and set rules ----------------------------------------------------------------

TEST(CslStyleArguments, SetRulesLoadTheStyle) {
  TestEngine t;
  Args bibliography = testing::make_args({{"style", Value::from_str(Str("mla-8")), 11}});
  // The set rule casts the argument and loads the style at once, so problems appear at the rule
  // and not where the style is used.
  auto set = model::BibliographyElem::kVtable.set(t.engine, bibliography);
  ASSERT_TRUE(set.has_value()) << testing::describe(set);
  const CslStyleField style = get_bibliography_style(StyleChain(set.value()));
  EXPECT_EQ(style.source.as_named()->style.number(), 53);
  // The getter takes no engine, so the warning comes from the set call. It carries the span of the
  // argument, 11.
  ASSERT_EQ(t.sink.warnings().size(), 1u);
  EXPECT_EQ(t.sink.warnings()[0].location.span, span(11));

  Args unknown = testing::make_args({{"style", Value::from_str(Str("foo")), 12}});
  // A cast error becomes a diagnostic at the argument's own span, 12.
  EXPECT_EQ(testing::describe(model::BibliographyElem::kVtable.set(t.engine, unknown)),
            "unknown style: foo @ " + std::to_string(span(12).number()));

  Args cite = testing::make_args({{"style", Value::auto_(), 13}});
  auto automatic = model::CiteElem::kVtable.set(t.engine, cite);
  ASSERT_TRUE(automatic.has_value()) << testing::describe(automatic);
  // `auto` is a valid setting for a citation and stays as it is; no style is loaded in its place
  // here.
  EXPECT_TRUE(get_cite_style(StyleChain(automatic.value())).is_auto());

  Args apa = testing::make_args({{"style", Value::from_str(Str("apa")), 14}});
  auto given = model::CiteElem::kVtable.set(t.engine, apa);
  ASSERT_TRUE(given.has_value()) << testing::describe(given);
  const Smart<CslStyleField> cite_style = get_cite_style(StyleChain(given.value()));
  // Has to stop the test on failure, because `custom()` is dereferenced next and holds a style
  // only when the value is not automatic.
  ASSERT_FALSE(cite_style.is_auto());
  // "apa" is an alias that is not deprecated, so the source equals one built from number 11
  // without a message.
  EXPECT_EQ(cite_style.custom()->source, named(11));
  // With no set rule in the chain, the getter falls back to the default bibliography style.
  EXPECT_EQ(get_bibliography_style(StyleChain()), default_bibliography_style());
}

}  // namespace csl_test
}  // namespace selvo::library
