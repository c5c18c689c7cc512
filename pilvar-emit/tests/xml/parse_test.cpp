/*
 * Fixes which texts the XML parser accepts, which problem and line it reports for the others, and
 * what the resulting tree holds. The XmlParse cases send each text through both parse and check,
 * which must agree. The XmlParseTree tests walk the Document by node id, while the remaining ones
 * call the entity scan, the raw tag scan and the text arena on their own. The two scans report a
 * FoundProblem with a byte offset; parse and check report a DataProblem with a line counted from
 * 1. Attribute values may point into the parsed text, so the tests keep that string alive beside
 * the tree.
 */
#include "pilvar/emit/formats/xml/parse.hpp"

#include <gtest/gtest.h>

#include <string>

#include "pilvar/emit/formats/xml/entities.hpp"
#include "pilvar/emit/formats/xml/prescan.hpp"

namespace pilvar::emit::formats::xml::parse {

// The kind is printed as its numeric value, so a failure message has to be matched against the
// enumerators of ProblemKind.
void PrintTo(const DataProblem& p, std::ostream* os) {
  *os << "line " << p.line << " problem " << static_cast<int>(p.problem);
}

void PrintTo(const FoundProblem& p, std::ostream* os) {
  *os << "offset " << p.offset << " problem " << static_cast<int>(p.problem);
}

namespace parse_test {

using P = ProblemKind;

std::string repeat(std::string_view piece, std::size_t count) {
  std::string out;
  out.reserve(piece.size() * count);
  for (std::size_t i = 0; i < count; ++i) out += piece;
  return out;
}

// Builds depth elements inside one another with inner in the deepest: nested(2, "x") gives
// <a><a>x</a></a>. An element passed as inner therefore sits at level depth + 1.
std::string nested(std::size_t depth, std::string_view inner = "") {
  return repeat("<a>", depth) + std::string(inner) + repeat("</a>", depth);
}

// Builds one self-closing tag: with_attributes(2) gives <r a0="v" a1="v"/>. The running number
// keeps the names distinct, since a repeated name would be reported as BadAttribute before the
// count could matter.
std::string with_attributes(std::size_t count, std::string_view name = "a") {
  std::string tag = "<r";
  for (std::size_t i = 0; i < count; ++i) {
    tag += ' ';
    tag += name;
    tag += std::to_string(i);
    tag += "=\"v\"";
  }
  tag += "/>";
  return tag;
}

// Drops the tree and keeps the outcome, so that parse can be compared directly with check: nullopt
// stands for a text that parsed.
std::optional<DataProblem> problem(const std::string& text) {
  auto parsed = parse(text);
  if (parsed.has_value()) return std::nullopt;
  return parsed.error();
}

struct Case {
  const char* name;
  std::string text;
  std::optional<DataProblem> expected;
};

class XmlParse : public testing::TestWithParam<Case> {};

TEST_P(XmlParse, ReportsTheFirstProblem) {
  EXPECT_EQ(problem(GetParam().text), GetParam().expected);
  EXPECT_EQ(check(GetParam().text), GetParam().expected);
}

const std::string kEntityDoctype = "<!DOCTYPE r [\n<!ENTITY e \"x\">\n]>\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, XmlParse,
    testing::Values(
        Case{"simple", "<?xml version=\"1.0\"?>\n<r a='1'><b>t</b><!-- c --><?p d?></r>\n", std::nullopt},
        Case{"bom", "\xEF\xBB\xBF<r/>", std::nullopt},
        Case{"unclosed_with_feed", "<r>\n<a>\n</a>\n", DataProblem{3, P::UnexpectedEnd}},
        Case{"unclosed_without_feed", "<r>\n<a>\n</a>", DataProblem{3, P::UnexpectedEnd}},
        Case{"unclosed_tag", "<r>\n<a", DataProblem{2, P::UnexpectedEnd}},
        Case{"unclosed_comment", "<r><!-- x\n\n", DataProblem{2, P::UnexpectedEnd}},
        Case{"mismatched", "<r>\n<a></b></r>", DataProblem{2, P::MismatchedTag}},
        Case{"repeated_attribute", "<r>\n<a x='1' x='2'/></r>", DataProblem{2, P::BadAttribute}},
        Case{"lt_in_attribute", "<r x='<'/>", DataProblem{1, P::BadAttribute}},
        Case{"unquoted_attribute", "<r x=1/>", DataProblem{1, P::BadAttribute}},
        Case{"undeclared_entity", "<r>\n&nbsp;</r>", DataProblem{2, P::UnknownEntity}},
        Case{"bare_ampersand", "<r>a & b</r>", DataProblem{1, P::UnknownEntity}},
        Case{"predefined_and_char_refs", "<r a='&lt;&#x41;'>&amp;&#65;&quot;&apos;&gt;</r>", std::nullopt},
        Case{"bad_char_ref", "<r>&#0;</r>", DataProblem{1, P::BadCharacter}},
        Case{"control_character", "<r>\n\x01</r>", DataProblem{2, P::BadCharacter}},
        Case{"invalid_utf8", "<r>\xFF</r>", DataProblem{1, P::BadCharacter}},
        Case{"bad_name", "<r><1a/></r>", DataProblem{1, P::BadCharacter}},
        Case{"multibyte_characters",
             "<r a='\xC3\xA9\xF0\x9F\x98\x80'>\xC3\xA9 \xE6\x95\xB0 \xEF\xBF\xBD \xF0\x9F\x98\x80</r>", std::nullopt},
        Case{"overlong_two_bytes", "<r>\xC0\xAF</r>", DataProblem{1, P::BadCharacter}},
        Case{"overlong_three_bytes", "<r>\n\xE0\x80\xAF</r>", DataProblem{2, P::BadCharacter}},
        Case{"surrogate", "<r>\xED\xA0\x80</r>", DataProblem{1, P::BadCharacter}},
        Case{"not_a_character", "<r>\xEF\xBF\xBE</r>", DataProblem{1, P::BadCharacter}},
        Case{"cut_sequence", "<r>\xE6\x95</r>", DataProblem{1, P::BadCharacter}},
        Case{"cut_sequence_at_end", "<r>\n\xE6\x95", DataProblem{2, P::BadCharacter}},
        Case{"surrogate_in_attribute", "<r a='\xED\xA0\x80'/>", DataProblem{1, P::BadCharacter}},
        Case{"surrogate_in_comment", "<r><!-- \xED\xA0\x80 --></r>", DataProblem{1, P::BadCharacter}},
        Case{"controls_allowed_in_comment", "<r><!-- a\tb\r\nc --></r>", std::nullopt},
        Case{"control_in_comment", "<r><!-- a\tb\x01 --></r>", DataProblem{1, P::BadCharacter}},
        Case{"control_after_long_run", "<r>\n" + repeat("abc\t", 12) + "\x01</r>", DataProblem{2, P::BadCharacter}},
        Case{"control_after_return", "<r>a\r\n\x01</r>", DataProblem{2, P::BadCharacter}},
        Case{"cdata_end_after_return", "<r>a\r\nb ]]> c</r>", DataProblem{2, P::BadCharacter}},
        Case{"control_before_cdata_end", "<r>]]>\n\x01</r>", DataProblem{2, P::BadCharacter}},
        Case{"double_hyphen_comment", "<r><!-- a -- b --></r>", DataProblem{1, P::BadCharacter}},
        Case{"cdata_end_in_text", "<r>a ]]> b</r>", DataProblem{1, P::BadCharacter}},
        Case{"xmlns_element_prefix", "<xmlns:r/>", DataProblem{1, P::BadCharacter}},
        Case{"empty", "", DataProblem{1, P::NoRoot}},
        Case{"only_prolog", "<?xml version=\"1.0\"?>\n<!-- c -->\n", DataProblem{1, P::NoRoot}},
        Case{"undeclared_prefix", "<r>\n<p:a/></r>", DataProblem{2, P::Other}},
        Case{"xml_prefix_rebound", "<r xmlns:xml='urn:x'/>", DataProblem{1, P::Other}},
        Case{"xml_prefix_bound_right", "<r xmlns:xml='http://www.w3.org/XML/1998/namespace' xml:lang='en'/>", std::nullopt},
        Case{"xmlns_namespace_declared", "<r xmlns:p='http://www.w3.org/2000/xmlns/'/>", DataProblem{1, P::Other}},
        Case{"late_declaration", "<r/>\n<?xml version=\"1.0\"?>", DataProblem{2, P::Other}},
        Case{"second_root", "<r/>\n<s/>", DataProblem{2, P::Other}},
        Case{"text_outside_root", "<r/>\ntext", DataProblem{2, P::Other}},
        Case{"same_expanded_attribute", "<r xmlns:a='u' xmlns:b='u'><x a:k='1' b:k='2'/></r>", DataProblem{1, P::BadAttribute}},
        Case{"entity_expanded", kEntityDoctype + "<r a='&e;'>&e;</r>", std::nullopt},
        Case{"entity_markup", "<!DOCTYPE r [<!ENTITY e \"<b>t</b>\">]><r>&e;</r>", std::nullopt},
        Case{"entity_unbalanced", "<!DOCTYPE r [<!ENTITY e \"<b>\">]>\n<r>&e;</b></r>", DataProblem{2, P::MismatchedTag}},
        Case{"entity_closes_outer", "<!DOCTYPE r [<!ENTITY e \"</r>\">]>\n<r>&e;", DataProblem{2, P::MismatchedTag}},
        Case{"self_reference", "<!DOCTYPE r [\n<!ENTITY e \"&e;\">]><r/>", DataProblem{1, P::EntitiesTooLarge}},
        Case{"mutual_reference", "\n<!DOCTYPE r [<!ENTITY a \"&b;\"><!ENTITY b \"&a;\">]><r/>",
             DataProblem{2, P::EntitiesTooLarge}},
        Case{"markup_heavy_value", "<!DOCTYPE r [<!ENTITY e \"" + repeat("<b/>", 513) + "\">]><r/>",
             DataProblem{1, P::TooDeep}},
        Case{"external_entity_only", "<!DOCTYPE r [<!ENTITY e SYSTEM \"x.ent\">]><r/>", std::nullopt},
        Case{"external_entity_used", "<!DOCTYPE r [<!ENTITY e SYSTEM \"x.ent\">]><r>&e;</r>", DataProblem{1, P::UnknownEntity}},
        Case{"lower_case_doctype", "<!doctype r [<!ENTITY e \"&e;\">]><r/>", DataProblem{1, P::Other}},
        Case{"doctype_external_id", "<!DOCTYPE r PUBLIC '-//x//y' \"r.dtd\" [<!ENTITY e 'v'>]><r>&e;</r>", std::nullopt},
        Case{"doctype_system_only", "<!DOCTYPE r SYSTEM \"r.dtd\"><r/>", std::nullopt},
        Case{"doctype_bad_external_id", "<!DOCTYPE r PUBLIC \"-//x\"><r/>", DataProblem{1, P::Other}},
        Case{"doctype_without_name", "<!DOCTYPE [<!ENTITY e 'v'>]><r/>", DataProblem{1, P::Other}},
        Case{"parameter_entity_not_in_content", "<!DOCTYPE r [<!ENTITY % p 'v'>]><r>&p;</r>", DataProblem{1, P::UnknownEntity}},
        Case{"doctype_after_root", "<r/><!DOCTYPE r>", DataProblem{1, P::Other}},
        Case{"deep_ok", nested(512), std::nullopt},
        Case{"too_deep", "<r>\n" + nested(512) + "</r>", DataProblem{2, P::TooDeep}},
        Case{"empty_at_513_in_tree", nested(512, "\n<b/>"), DataProblem{2, P::TooDeep}},
        Case{"entity_makes_it_deep",
             "<!DOCTYPE r [<!ENTITY e \"<b/>\">]>\n" + nested(512, "&e;"), DataProblem{2, P::TooDeep}},
        Case{"attributes_1024", with_attributes(1024), std::nullopt},
        Case{"attributes_1025", "\n" + with_attributes(1025), DataProblem{2, P::TooComplex}},
        Case{"namespaces_256", "<r>" + repeat("<a xmlns='u'/>", 256) + "</r>", std::nullopt},
        Case{"namespaces_257", "<r>" + repeat("<a xmlns='u'/>", 256) + "\n<a xmlns:p='u'/></r>",
             DataProblem{2, P::TooComplex}},
        // The scan of raw tags reports before the parser, even further on.
        Case{"limit_after_mismatch", "<r>\n</b>\n" + with_attributes(1025) + "</r>", DataProblem{3, P::TooComplex}},
        Case{"depth_after_bad_character", "<r>\x01\n" + nested(513) + "</r>", DataProblem{2, P::TooDeep}},
        // The scan cuts a tag at the first Unicode space, which may stand in a
        // name: it does not count this 257th declaration.
        Case{"name_with_unicode_space",
             "<r>" + repeat("<a xmlns='u'/>", 256) + "\n<a\xE1\x9A\x80 xmlns:p='u'/></r>", std::nullopt},
        Case{"name_with_unicode_space_then_limit",
             "<r>" + repeat("<a xmlns='u'/>", 256) + "<a\xE1\x9A\x80 xmlns:p='u'/>\n<a xmlns='u'/></r>",
             DataProblem{2, P::TooComplex}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(XmlParseTree, ResolvesNamesValuesAndText) {
  const std::string text =
      "<?xml version='1.0'?>\n<!DOCTYPE r [<!ENTITY who \"W&#x6F;rld\">]>\n"
      "<r xmlns='urn:d' xmlns:p='urn:p' p:k=' a\tb&amp; '>Hello &who;<![CDATA[<x>]]>\r\n<p:c/><?t data?><!--n--></r>";
  auto parsed = parse(text);
  ASSERT_TRUE(parsed.has_value()) << static_cast<int>(parsed.error().problem) << " line " << parsed.error().line;
  const Document& doc = parsed.value();
  const NodeId root = doc.document_element();
  ASSERT_NE(root, kNoNode);
  const Node& r = doc.node(root);
  EXPECT_EQ(doc.name(r).ns, "urn:d");
  EXPECT_EQ(r.local_name(), "r");
  EXPECT_EQ(doc.line(root), 3u);
  // Namespace declarations are kept apart from attributes: the default one and p are listed here,
  // and p:k is left as the sole attribute.
  ASSERT_EQ(doc.namespaces(root).size(), 2u);
  EXPECT_EQ(doc.namespaces(root)[1].prefix, "p");
  ASSERT_EQ(doc.attributes(r).size(), 1u);
  EXPECT_EQ(doc.attributes(r)[0].name.ns, "urn:p");
  EXPECT_EQ(doc.attributes(r)[0].name.local, "k");
  EXPECT_EQ(doc.attributes(r)[0].value, " a b& ");

  const std::vector<NodeId> children = doc.children(root);
  ASSERT_EQ(children.size(), 4u);
  EXPECT_EQ(doc.node(children[0]).kind, NodeKind::Text);
  // Plain text, the expanded entity, the CDATA content and the line end after it merge into one
  // text node. The character reference inside the entity's value is resolved too, so W&#x6F;rld
  // reads as World.
  EXPECT_EQ(doc.node(children[0]).value(), "Hello World<x>\n");
  // start and end are offsets into the source as written, so this slice still shows the reference,
  // the CDATA markers and the carriage return that value() no longer has.
  EXPECT_EQ(text.substr(doc.node(children[0]).start, doc.node(children[0]).end - doc.node(children[0]).start),
            "Hello &who;<![CDATA[<x>]]>\r\n");
  EXPECT_EQ(doc.name(doc.node(children[1])).ns, "urn:p");
  EXPECT_EQ(doc.node(children[1]).local_name(), "c");
  EXPECT_EQ(doc.node(children[2]).kind, NodeKind::Pi);
  EXPECT_EQ(doc.node(children[2]).local_name(), "t");
  EXPECT_EQ(doc.node(children[2]).value(), "data");
  EXPECT_EQ(doc.node(children[3]).kind, NodeKind::Comment);
  EXPECT_EQ(doc.node(children[3]).value(), "n");
  // Neither the XML declaration nor the doctype leaves a node beside the root element.
  EXPECT_EQ(doc.children(doc.root()), std::vector<NodeId>{root});
}

// Line ends become line feeds wherever they stand in character data, next
// to references, in long runs and at the end of a text.
TEST(XmlParseTree, NormalisesLineEnds) {
  const std::string long_run = repeat("word\t", 8);
  const struct {
    std::string content;
    std::string value;
  } cases[] = {
      {"a\r\nb\rc", "a\nb\nc"},
      {"\r\n  ", "\n  "},
      {"a\r", "a\n"},
      {"\r\r\n\n", "\n\n\n"},
      {"x&amp;\r\ny", "x&\ny"},
      {"\r\nx&lt;", "\nx<"},
      {long_run + "\r\n" + long_run + "\r", long_run + "\n" + long_run + "\n"},
      {"\xC3\xA9\r\n\xE6\x95\xB0", "\xC3\xA9\n\xE6\x95\xB0"},
      {long_run + "\xE6\x95\xB0]" + long_run, long_run + "\xE6\x95\xB0]" + long_run},
  };
  for (const auto& c : cases) {
    const std::string text = "<r>" + c.content + "</r>";
    auto parsed = parse(text);
    ASSERT_TRUE(parsed.has_value()) << text;
    const Document& doc = parsed.value();
    const std::vector<NodeId> children = doc.children(doc.document_element());
    ASSERT_EQ(children.size(), 1u) << text;
    EXPECT_EQ(doc.node(children[0]).value(), c.value) << text;
    // The node's end is counted in source bytes, not in bytes of the value, and the 4 is the
    // length of </r>. For "a\r\nb\rc" the text has 13 bytes and the node ends at 9, although its
    // value is one byte shorter than the content.
    EXPECT_EQ(doc.node(children[0]).end, text.size() - 4) << text;
  }
}

// Characters of several bytes, well-formed or not, at every place in the
// blocks that character data is read in, among others of their kind.
TEST(XmlParseTree, ChecksEveryMultibyteCharacter) {
  // The table pairs the edges of each allowed range with their neighbours: U+10FFFF passes and the
  // next code point fails, as do overlong forms, surrogates, U+FFFE and U+FFFF. The rest are lone,
  // missing or surplus continuation bytes and bytes that cannot start a character.
  const struct {
    std::string bytes;
    bool allowed;
  } cases[] = {
      {"\xC2\x80", true},         {"\xC3\xA9", true},         {"\xDF\xBF", true},
      {"\xE0\xA0\x80", true},     {"\xE6\x95\xB0", true},     {"\xED\x9F\xBF", true},
      {"\xEE\x80\x80", true},     {"\xEF\xBF\xBD", true},     {"\xF0\x9F\x98\x80", true},
      {"\xF4\x8F\xBF\xBF", true}, {"\xC0\xAF", false},        {"\xC1\xBF", false},
      {"\xE0\x80\xAF", false},    {"\xE0\x9F\xBF", false},    {"\xED\xA0\x80", false},
      {"\xED\xBF\xBF", false},    {"\xEF\xBF\xBE", false},    {"\xEF\xBF\xBF", false},
      {"\x80", false},             {"\xBF", false},             {"\xC3", false},
      {"\xE6\x95", false},         {"\xC3\x41", false},         {"\xE6\x41\x95", false},
      {"\xE6\xC3\xA9", false},     {"\xC3\xA9\xA9", false},     {"\xF5\x80\x80\x80", false},
      {"\xF4\x90\x80\x80", false}, {"\xF8", false},             {"\xFF", false},
  };
  for (const auto& c : cases) {
    // Three bytes of <r>, the padding and six bytes of valid characters and line feed come before
    // the tested bytes, so they start at offsets 9 to 26. Eighteen offsets in a row cover every
    // position within a 16-byte block.
    for (std::size_t pad = 0; pad < 18; ++pad) {
      const std::string content =
          std::string(pad, 'a') + "\xE6\x95\xB0\xC3\xA9\n" + c.bytes + "\xC3\xA9\xE6\x95\xB0" + std::string(20, 'b');
      const std::string text = "<r>" + content + "</r>";
      auto parsed = parse(text);
      if (!c.allowed) {
        EXPECT_EQ(problem(text), (DataProblem{2, P::BadCharacter})) << pad << " " << text;
        continue;
      }
      ASSERT_TRUE(parsed.has_value()) << pad << " " << text;
      const Document& doc = parsed.value();
      EXPECT_EQ(doc.node(doc.node(doc.document_element()).first_child).value(), content) << pad;
    }
  }
}

// Values that stand as written borrow from the text; the others are
// resolved and normalised.
TEST(XmlParseTree, ReadsAttributeValues) {
  const std::string text =
      "<r a=\"it's\" b='say \"hi\"' c='\xC3\xA9\xE6\x95\xB0x' d='' e='a&lt;b' f='x\ty' g='\xC3\xA9&amp;'/>";
  auto parsed = parse(text);
  ASSERT_TRUE(parsed.has_value());
  const Document& doc = parsed.value();
  const std::span<const Attribute> attributes = doc.attributes(doc.node(doc.document_element()));
  const std::vector<std::string_view> expected = {"it's", "say \"hi\"", "\xC3\xA9\xE6\x95\xB0x", "", "a<b", "x y",
                                                  "\xC3\xA9&"};
  ASSERT_EQ(attributes.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(attributes[i].value, expected[i]) << i;
  // Comparing addresses proves that the first value is a view into text and not a copy: the value
  // starts after the six bytes <r a=" and so at offset 6. The string must therefore outlive the
  // tree.
  EXPECT_EQ(attributes[0].value.data(), text.data() + 6);
}

// Each reference builds an element of its own, with its attribute and text, so using e twice gives
// the root two children.
TEST(XmlParseTree, ElementsFromAnEntityBelongToTheTree) {
  const std::string text = "<!DOCTYPE r [<!ENTITY e \"<b x='1'>t</b>\">]><r>&e;&e;</r>";
  auto parsed = parse(text);
  ASSERT_TRUE(parsed.has_value());
  const Document& doc = parsed.value();
  const std::vector<NodeId> children = doc.children(doc.document_element());
  ASSERT_EQ(children.size(), 2u);
  for (const NodeId child : children) {
    EXPECT_EQ(doc.node(child).local_name(), "b");
    EXPECT_EQ(doc.attributes(doc.node(child))[0].value, "1");
    EXPECT_EQ(doc.node(doc.node(child).first_child).value(), "t");
  }
}

// Tables of several megabytes are kept in memory of their own; the tree
// must read the same as a small one, entity growth included.
TEST(XmlParseTree, LargeTablesKeepEveryNode) {
  constexpr int kItems = 60'000;
  std::string text = "<!DOCTYPE r [<!ENTITY e \"<b k='v'>t</b>\">]><r>";
  for (int i = 0; i < kItems; ++i) text += "<i n='" + std::to_string(i) + "'>x</i>";
  text += "&e;</r>";
  auto parsed = parse(text);
  ASSERT_TRUE(parsed.has_value());
  const Document& doc = parsed.value();
  const std::vector<NodeId> children = doc.children(doc.document_element());
  // The extra child is the element that &e; adds after the numbered items; it must land behind
  // them and stay readable once the tables have grown.
  ASSERT_EQ(children.size(), static_cast<std::size_t>(kItems) + 1);
  for (const int i : {0, kItems / 2, kItems - 1}) {
    const Node& item = doc.node(children[static_cast<std::size_t>(i)]);
    EXPECT_EQ(doc.attributes(item)[0].value, std::to_string(i));
    EXPECT_EQ(doc.node(item.first_child).value(), "x");
  }
  const Node& last = doc.node(children.back());
  EXPECT_EQ(last.local_name(), "b");
  EXPECT_EQ(doc.attributes(last)[0].value, "v");
}

// Texts of every short size, built from pieces and kept whole, read back
// byte for byte.
TEST(XmlTextArena, KeepsPiecesOfEverySize) {
  std::string source;
  for (int i = 0; i < 200; ++i) source.push_back(static_cast<char>('a' + i % 26));
  detail::TextArena arena;
  // Pairs each view into the arena with an independent copy. They are compared after all the
  // pieces are stored, so a view that a later keep or append had moved or overwritten would be
  // caught.
  std::vector<std::pair<std::string_view, std::string>> kept;
  for (std::size_t size = 0; size <= 40; ++size) {
    // Using size as the offset too gives neighbouring sizes different letters: size 3 takes "def".
    // The largest piece ends at 80, well inside the 200 characters of source.
    const std::string_view piece = std::string_view(source).substr(size, size);
    kept.emplace_back(arena.keep(piece), std::string(piece));
    arena.append(piece);
    arena.append("\n");
    arena.append(piece);
    // close returns everything appended since the previous piece as one view: for size 3 that is
    // "def\ndef", and for size 0 just the line feed.
    kept.emplace_back(arena.close(), std::string(piece) + "\n" + std::string(piece));
  }
  for (const auto& [view, expected] : kept) EXPECT_EQ(view, expected);
}

TEST(XmlEntities, ReadsTheInternalSubset) {
  const auto found = entities::doctype(
      "\xEF\xBB\xBF <?xml version='1.0'?><!-- c --><!DOCTYPE r [ <!ENTITY a \"1\"> <!ENTITY % p '2' >"
      "<!ELEMENT r ANY><!-- > --><?pi ]> ?><!ENTITY x SYSTEM \"u\"><!ENTITY a \"3\"> ] ><r/>");
  ASSERT_TRUE(found);
  // The byte order mark takes 3 bytes, the space 1, the XML declaration 21 and the comment 10,
  // which makes 35.
  EXPECT_EQ(found->start, 35u);
  // Entities come in the order written. The flag marks the parameter entity, the external x is
  // left out, and both declarations of a are kept.
  EXPECT_EQ(found->entities, (std::vector<entities::Entity>{{"a", "1", false}, {"p", "2", true}, {"a", "3", false}}));
  // An unclosed value gives no result at all, and neither does a doctype that follows the root
  // element.
  EXPECT_FALSE(entities::doctype("<!DOCTYPE r [<!ENTITY a \"1>]><r/>"));
  EXPECT_FALSE(entities::doctype("<r/><!DOCTYPE r>"));
  const auto plain = entities::doctype("<!DOCTYPE r SYSTEM 'x>y'><r/>");
  ASSERT_TRUE(plain);
  EXPECT_TRUE(plain->entities.empty());
  EXPECT_EQ(plain->end, 25u);
}

TEST(XmlEntities, YieldsNamedReferencesOnly) {
  // A name is whatever stands between & and ;, unchecked, which is why " b" is yielded. Character
  // references are passed over, a < or another & breaks off the one begun before it, and &f lacks
  // its semicolon.
  entities::References walk("&a; &#1; & b; &c<d; &&e; &f");
  std::vector<std::string_view> names;
  while (const auto name = walk.next()) names.push_back(*name);
  EXPECT_EQ(names, (std::vector<std::string_view>{"a", " b", "e"}));
}

TEST(XmlEntities, ExpansionLimits) {
  auto doctype_of = [](const std::string& decls) { return "<!DOCTYPE r [" + decls + "]>\n"; };
  // Ten levels of ten references each grow tenfold per level.
  std::string lol = "<!ENTITY l0 \"lol\">";
  // l0 has 3 characters and each level multiplies by 10, so l9 would expand to 3,000,000,000. The
  // text is refused although its content refers to none of them.
  for (int i = 1; i < 10; ++i) {
    lol += "<!ENTITY l" + std::to_string(i) + " \"" + repeat("&l" + std::to_string(i - 1) + ";", 10) + "\">";
  }
  EXPECT_EQ(entities::check(doctype_of(lol) + "<r/>"), (FoundProblem{P::EntitiesTooLarge, 0}));

  // A chain of 65 entities, each referring to the next, passes.
  std::string chain;
  for (int i = 0; i < 64; ++i) chain += "<!ENTITY c" + std::to_string(i) + " \"&c" + std::to_string(i + 1) + ";\">";
  chain += "<!ENTITY c64 \"end\">";
  EXPECT_EQ(entities::check(doctype_of(chain) + "<r>&c0;</r>"), std::nullopt);

  const std::string small = doctype_of("<!ENTITY s \"x\">");
  EXPECT_EQ(entities::check(small + "<r>" + repeat("&s;", 200000) + "</r>"), std::nullopt);
  // 200,000 references are the most allowed. The one that exceeds it is &amp;, so predefined
  // references count as well once the doctype declares an entity.
  EXPECT_EQ(entities::check(small + "<r>" + repeat("&s;", 200000) + "&amp;</r>"), (FoundProblem{P::TooComplex, 0}));
  // Without a declared entity the references are not counted.
  EXPECT_EQ(entities::check("<r>" + repeat("&amp;", 200001) + "</r>"), std::nullopt);

  const std::string big = doctype_of("<!ENTITY b \"" + std::string(1024, 'x') + "\">");
  // Expanded text may total 1024 * 1024 = 1,048,576 bytes; one more reference to b makes 1,049,600
  // and fails.
  EXPECT_EQ(entities::check(big + "<r>" + repeat("&b;", 1024) + "</r>"), std::nullopt);
  EXPECT_EQ(entities::check(big + "<r>" + repeat("&b;", 1025) + "</r>"), (FoundProblem{P::EntitiesTooLarge, 0}));

  std::string many;
  for (int i = 0; i < 1025; ++i) many += "<!ENTITY e" + std::to_string(i) + " \"v\">";
  EXPECT_EQ(entities::check(doctype_of(many) + "<r/>"), (FoundProblem{P::TooComplex, 0}));
}

TEST(XmlPrescan, ReportsTheTagOffset) {
  // The root is level 1, so the 512th <a> is the first tag at level 513. It starts after <r> and
  // 511 tags of three bytes each, at offset 1536.
  EXPECT_EQ(prescan::check("<r>" + nested(512) + "</r>"), (FoundProblem{P::TooDeep, 3 + 3 * 511}));
  // Self-closing tags do not count towards the depth; stray end tags never
  // take it below zero.
  EXPECT_EQ(prescan::check("</x></x>" + nested(511, "<b/>")), std::nullopt);
}

// Asking twice about the same text and then switching back and forth must give each text its own
// answer. A result kept past a change of text would report good's nullopt for bad.
TEST(XmlCheck, RemembersTheLastText) {
  const std::string good = "<r/>";
  const std::string bad = "<r>";
  EXPECT_EQ(check(good), std::nullopt);
  EXPECT_EQ(check(good), std::nullopt);
  EXPECT_EQ(check(bad), (DataProblem{1, P::UnexpectedEnd}));
  EXPECT_EQ(check(good), std::nullopt);
}

TEST(XmlProblem, MapsTheXmlKinds) {
  EXPECT_EQ(xml_problem(P::TooComplex), core::XmlProblem::TooComplex);
  EXPECT_EQ(xml_problem(P::Other), core::XmlProblem::Other);
  EXPECT_EQ(xml_problem(P::JsonSyntax), std::nullopt);
  EXPECT_EQ(line_at("a\nb\n", 100), 3u);
}

}  // namespace parse_test
}  // namespace pilvar::emit::formats::xml::parse
