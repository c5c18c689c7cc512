/*
 * Checks how HTML character references in Markdown text are decoded, and the table of names behind
 * that. The parameterized cases pass a string through `decode` and compare bytes, so a reference
 * that must not be recognised has its own input as the expected output. The tests in the second
 * namespace walk the table itself and send each entry back through `decode`, which ties the two
 * together.
 */
#include <gtest/gtest.h>

#include <string>

#include "pilvar/emit/formats/html/named_references.hpp"
#include "pilvar/emit/markdown/html/entities.hpp"

namespace pilvar::emit::markdown::html::entities {
namespace html_entities_test {

struct Case {
  // Used as the last part of the test's name, so it may hold only letters, digits and underscores,
  // and must be unique within its instantiation.
  const char* name;
  std::string in;
  std::string out;
};

// "&" and `length` letters, then `tail`.
std::string long_name(std::size_t length, const char* tail) {
  std::string s(1, '&');
  s.append(length, 'x');
  s += tail;
  return s;
}

class Decode : public testing::TestWithParam<Case> {};

TEST_P(Decode, Decodes) { EXPECT_EQ(decode(GetParam().in), GetParam().out); }

// Names match by exact case, up to the first semicolon, and the result is not scanned again:
// "&amp;amp;" gives "&" and then the plain letters "amp;". The name in "longest_name" has 31
// letters, so the run of 33 in "name_too_long" lies just past it and comes back whole.
INSTANTIATE_TEST_SUITE_P(
    Named, Decode,
    testing::Values(
        Case{"no_reference", "plain text", "plain text"},
        Case{"empty", "", ""},
        Case{"amp", "&amp;", "&"},
        Case{"several", "x &lt;y&gt; &quot;z&quot;", "x <y> \"z\""},
        Case{"non_ascii", "caf&eacute;", "caf\xC3\xA9"},
        Case{"two_characters", "&nGt;", "\xE2\x89\xAB\xE2\x83\x92"},
        Case{"control_character", "a&NewLine;b&Tab;c", "a\nb\tc"},
        Case{"longest_name", "&CounterClockwiseContourIntegral;", "\xE2\x88\xB3"},
        Case{"upper_case_entry", "&AMP;&LT;", "&<"},
        Case{"case_matters", "&Amp;&aMp;", "&Amp;&aMp;"},
        Case{"legacy_short_form", "&amp &copy 2024 &lt", "&amp &copy 2024 &lt"},
        Case{"unknown", "&nosuchthing;", "&nosuchthing;"},
        Case{"empty_name", "&;", "&;"},
        Case{"bare_ampersands", "a & b && c;", "a & b && c;"},
        Case{"first_semicolon_counts", "&amp x;", "&amp x;"},
        Case{"ampersand_before_reference", "&&amp;", "&&"},
        Case{"not_decoded_twice", "&amp;amp;", "&amp;"},
        Case{"name_too_long", long_name(33, ";"), long_name(33, ";")},
        Case{"goes_on_after_long_name", long_name(40, "&amp;"), long_name(40, "&")},
        Case{"invalid_utf8_kept", "\xFF&amp;\xFE", "\xFF&\xFE"}),
    [](const auto& info) { return std::string(info.param.name); });

// The length limit covers everything between the marker and the semicolon, leading zeros and a
// plus sign included: seven characters in decimal, six in hexadecimal. So "+000065" (seven) still
// gives "A", while "+0000065" (eight) stays as written. Zero, and "x" with no digits, become
// U+FFFD, but surrogates (57343 is 0xDFFF) and numbers above 0x10FFFF are left alone.
INSTANTIATE_TEST_SUITE_P(
    Numeric, Decode,
    testing::Values(
        Case{"decimal", "&#65;&#233;", "A\xC3\xA9"},
        Case{"hex_lower", "&#x4a;", "J"},
        Case{"hex_upper", "&#X4A;", "J"},
        Case{"astral", "&#x1F600;", "\xF0\x9F\x98\x80"},
        Case{"largest", "&#x10FFFF;", "\xF4\x8F\xBF\xBF"},
        Case{"c1_control_as_is", "&#128;", "\xC2\x80"},
        Case{"zero", "&#0;", "\xEF\xBF\xBD"},
        Case{"hex_zero", "&#x000;", "\xEF\xBF\xBD"},
        Case{"hex_without_digits", "&#x;&#X;", "\xEF\xBF\xBD\xEF\xBF\xBD"},
        Case{"hash_alone", "&#;", "&#;"},
        Case{"no_semicolon", "&#65 &#x41", "&#65 &#x41"},
        Case{"plus_sign", "&#+65;&#x+41;", "AA"},
        Case{"plus_alone", "&#+;&#x+;", "&#+;&#x+;"},
        Case{"minus_sign", "&#-65;&#x-41;&#-;", "&#-65;&#x-41;&#-;"},
        Case{"two_signs", "&#++65;", "&#++65;"},
        Case{"seven_decimal_digits", "&#0000065;", "A"},
        Case{"eight_decimal_digits", "&#00000065;", "&#00000065;"},
        Case{"sign_counts_decimal", "&#+000065;&#+0000065;", "A&#+0000065;"},
        Case{"six_hex_digits", "&#x000041;", "A"},
        Case{"seven_hex_digits", "&#x0000041;", "&#x0000041;"},
        Case{"sign_counts_hex", "&#x+00041;&#x+000041;", "A&#x+000041;"},
        Case{"surrogate", "&#xD800;&#57343;", "&#xD800;&#57343;"},
        Case{"beyond_unicode", "&#x110000;&#1114112;", "&#x110000;&#1114112;"},
        Case{"bad_digit", "&#65a;&#xG;&#x4 ;", "&#65a;&#xG;&#x4 ;"},
        Case{"hex_digit_in_decimal", "&#1F;", "&#1F;"},
        Case{"mixed_with_text", "x&lt;y&#62;z", "x<y>z"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace html_entities_test
}  // namespace pilvar::emit::markdown::html::entities

namespace pilvar::emit::formats::html {
namespace html_entities_test {

TEST(NamedReferences, HoldsTheEntriesWrittenWithSemicolon) {
  const NamedReferences& refs = named_references();
  EXPECT_EQ(refs.size(), 2125u);
  // Compares addresses, not contents: a second call must hand out the same table.
  EXPECT_EQ(&refs, &named_references());
  for (const NamedReference& entry : refs.entries()) {
    ASSERT_FALSE(entry.name.empty());
    // The next test relies on this when it adds the semicolon itself.
    ASSERT_EQ(entry.name.find(';'), std::string_view::npos) << entry.name;
    ASSERT_FALSE(entry.text.empty()) << entry.name;
  }
}

TEST(NamedReferences, FindsEveryEntryByExactName) {
  const NamedReferences& refs = named_references();
  for (const NamedReference& entry : refs.entries()) {
    const auto found = refs.find(entry.name);
    // An assertion, not an expectation, because `found` is dereferenced next and must not be
    // empty.
    ASSERT_TRUE(found.has_value()) << entry.name;
    EXPECT_EQ(*found, entry.text) << entry.name;
    // Every entry decodes as a reference, and only with its ";".
    std::string written = "&";
    written += entry.name;
    EXPECT_EQ(markdown::html::entities::decode(written), written) << entry.name;
    written += ';';
    EXPECT_EQ(markdown::html::entities::decode(written), entry.text) << entry.name;
  }
}

TEST(NamedReferences, MissesNamesNotInTheTable) {
  const NamedReferences& refs = named_references();
  EXPECT_EQ(refs.find("nbsp"), std::optional<std::string_view>("\xC2\xA0"));
  EXPECT_EQ(refs.find("apos"), std::optional<std::string_view>("'"));
  // Near misses: an empty name, real names with their semicolon, a wrong case, and "a", which is
  // only the beginning of names such as "apos".
  for (const char* missing : {"", "amp;", "Amp", "AElig;", "zzzz", "\xC3\xA9", "a"}) {
    EXPECT_FALSE(refs.find(missing).has_value()) << missing;
  }
}

}  // namespace html_entities_test
}  // namespace pilvar::emit::formats::html
