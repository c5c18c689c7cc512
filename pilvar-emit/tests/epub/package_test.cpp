/*
 * Checks how an e-book's package is found and read. The path comes from the container text through
 * rootfile, and parse_opf turns the package text at that path into a Package with metadata,
 * manifest items and spine. From these, reading_order joins spine entries to items. Small builders
 * wrap a fragment of markup into a full document, so a test shows just the part it is about.
 * Failures are compared by kind and exact detail text, and the last test runs the whole path on a
 * packed archive.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pilvar/emit/formats/epub/package.hpp"
#include "pilvar/emit/formats/zipread/zip_book.hpp"
#include "support/zip_archive.hpp"

namespace pilvar::emit::formats::epub::package {

// GoogleTest finds this through the namespace of the argument, so it has to stand in the namespace
// of Item and not in that of the tests. The quotes make stray blanks visible in a failure message.
void PrintTo(const Item& item, std::ostream* out) {
  *out << "{id '" << item.id << "', href '" << item.href << "', media type '" << item.media_type << "', properties";
  for (const std::string& property : item.properties) *out << " '" << property << "'";
  *out << "}";
}

void PrintTo(const SpineRef& ref, std::ostream* out) {
  *out << "{idref '" << ref.idref << "', " << (ref.linear ? "linear" : "non-linear") << "}";
}

namespace package_test {

using Kind = FormatError::Kind;

// The path given to most packages here: relative hrefs resolve from "OEBPS/", and failure details
// begin with it.
constexpr std::string_view kOpf = "OEBPS/content.opf";

std::string container(std::string_view rootfiles) {
  return std::string(
             "<?xml version=\"1.0\"?>\n"
             "<container version=\"1.0\" xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\">\n"
             "<rootfiles>") +
         std::string(rootfiles) + "</rootfiles>\n</container>\n";
}

// A package document with the given inner markup of its metadata,
// manifest and spine elements; `spine_attributes` goes into the spine tag.
std::string opf(std::string_view metadata, std::string_view manifest, std::string_view spine,
                std::string_view spine_attributes = "") {
  std::string text =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<package xmlns=\"http://www.idpf.org/2007/opf\" version=\"3.0\">\n"
      "<metadata xmlns:dc=\"http://purl.org/dc/elements/1.1/\" xmlns:opf=\"http://www.idpf.org/2007/opf\">";
  // The spine tag is left open for its attributes, so `spine_attributes` must begin with a blank,
  // as in ( toc="ncx"). The prefixes dc and opf are declared on the metadata tag and can be used
  // only inside it.
  text.append(metadata).append("</metadata>\n<manifest>").append(manifest).append("</manifest>\n<spine");
  text.append(spine_attributes).append(">").append(spine).append("</spine>\n</package>\n");
  return text;
}

// A package with one chapter, so that only `metadata` matters.
Package with_metadata(std::string_view metadata) {
  // One item and one spine entry are needed even here, because a package with an empty spine is
  // refused.
  auto package = parse_opf(opf(metadata, R"(<item id="c" href="c.xhtml" media-type="application/xhtml+xml"/>)",
                               R"(<itemref idref="c"/>)"),
                           std::string(kOpf));
  // ASSERT cannot be used in a function that returns a value. A failed parse is recorded, and the
  // test goes on with an empty Package.
  EXPECT_TRUE(package.has_value()) << package.error().fmt();
  return package.has_value() ? std::move(package.value()) : Package{};
}

// The default spine names an item "x" that the manifest need not hold. It is there so that the
// spine is not empty.
Package with_manifest(std::string_view manifest, std::string_view spine = R"(<itemref idref="x"/>)",
                      std::string_view spine_attributes = "") {
  auto package = parse_opf(opf("", manifest, spine, spine_attributes), std::string(kOpf));
  EXPECT_TRUE(package.has_value()) << package.error().fmt();
  return package.has_value() ? std::move(package.value()) : Package{};
}

// The detail is compared whole, so a change of wording or of a line number shows up here.
void expect_damaged(const FormatError& error, std::string_view detail) {
  EXPECT_EQ(error.kind(), Kind::EbookDamaged);
  EXPECT_EQ(error.detail(), detail);
}

// --- Finding the package -------------------------------------------------

struct RootfileCase {
  std::string rootfiles;
  std::string_view path;
};

class RootfileTest : public testing::TestWithParam<RootfileCase> {};

TEST_P(RootfileTest, FindsThePackagePath) {
  auto path = rootfile(container(GetParam().rootfiles));
  ASSERT_TRUE(path.has_value()) << path.error().fmt();
  EXPECT_EQ(path.value(), GetParam().path);
}

// The path is read as an address from the root of the archive: a leading slash, blanks at the ends
// and a fragment are removed, and "%20" becomes a space. The media type gets no such trimming, so
// the one with a blank in front does not match and the first rootfile is taken.
INSTANTIATE_TEST_SUITE_P(
    Containers, RootfileTest,
    testing::Values(
        RootfileCase{R"(<rootfile full-path="OEBPS/content.opf" media-type="application/oebps-package+xml"/>)",
                     "OEBPS/content.opf"},
        // The package media type wins over an earlier rootfile.
        RootfileCase{R"(<rootfile full-path="book.pdf" media-type="application/pdf"/>)"
                     R"(<rootfile full-path="a/b.opf" media-type="application/oebps-package+xml"/>)",
                     "a/b.opf"},
        // Without it, the first rootfile; the media type is compared as written.
        RootfileCase{R"(<rootfile full-path="first.opf" media-type="application/pdf"/>)"
                     R"(<rootfile full-path="second.opf" media-type=" application/oebps-package+xml"/>)",
                     "first.opf"},
        RootfileCase{R"(<rootfile full-path="first.opf"/><rootfile full-path="second.opf"/>)", "first.opf"},
        RootfileCase{R"(<rootfile full-path="/OEBPS/content.opf"/>)", "OEBPS/content.opf"},
        RootfileCase{R"(<rootfile full-path="OEBPS/content%20file.opf"/>)", "OEBPS/content file.opf"},
        RootfileCase{R"(<rootfile full-path=" OEBPS/content.opf#x "/>)", "OEBPS/content.opf"},
        // Names match by local name, at any depth, whatever the prefix.
        RootfileCase{R"(<c:rootfile xmlns:c="urn:x" c:full-path="p.opf"/>)", "p.opf"},
        RootfileCase{R"(<wrap><deeper><rootfile full-path="deep.opf"/></deeper></wrap>)", "deep.opf"}));

TEST(Rootfile, RefusesAContainerWithoutAUsablePackagePath) {
  const struct {
    std::string text;
    std::string_view detail;
  } cases[] = {
      {container(R"(<rootfile full-path="../content.opf"/>)"), "META-INF/container.xml: no package path"},
      {container(R"(<rootfile full-path="C:/content.opf"/>)"), "META-INF/container.xml: no package path"},
      {container(R"(<rootfile full-path="https://example.org/a.opf"/>)"), "META-INF/container.xml: no package path"},
      {container(R"(<rootfile media-type="application/oebps-package+xml"/>)"),
       "META-INF/container.xml: no package path"},
      {container(R"(<rootfile full-path="  "/>)"), "META-INF/container.xml: no package path"},
      // Only a fragment or a query would name the empty base: no file.
      {container(R"(<rootfile full-path="#package"/>)"), "META-INF/container.xml: no package path"},
      {container(R"(<rootfile full-path="?x"/>)"), "META-INF/container.xml: no package path"},
      {container(""), "META-INF/container.xml: no rootfile"},
      {container(R"(<rootfiles-list full-path="a.opf"/>)"), "META-INF/container.xml: no rootfile"},
      {"<container>\n<rootfiles>\n<rootfile full-path='a.opf'>\n</container>", "META-INF/container.xml: line 4"},
      {"", "META-INF/container.xml: line 1"},
  };
  for (const auto& c : cases) {
    auto path = rootfile(c.text);
    // The test has to stop here on a success, since error() is read next.
    ASSERT_FALSE(path.has_value()) << c.text;
    expect_damaged(path.error(), c.detail);
  }
}

// --- Text helpers ----------------------------------------------------------

TEST(Collapsed, JoinsTheWordsWithSingleSpaces) {
  EXPECT_EQ(collapsed("  The\nLong   Way "), "The Long Way");
  // Spaces of several bytes count as blanks too, at the ends and between words. The literals are
  // split because "a" and "b" would otherwise be read as further hex digits.
  EXPECT_EQ(collapsed("\xE2\x80\x83" "a\xC2\xA0" "b\xE3\x80\x80"), "a b");
  EXPECT_EQ(collapsed(" \t\r\n "), "");
  EXPECT_EQ(collapsed(""), "");
  EXPECT_EQ(collapsed("one"), "one");
}

TEST(TextWithin, ConcatenatesEveryTextBelowTheElement) {
  const std::string text = "<a>x<b>y<!-- no --><c>z</c></b><![CDATA[<w>]]><?pi no?>&amp;</a>";
  auto doc = xml::parse::parse(text);
  ASSERT_TRUE(doc.has_value());
  const xml::parse::NodeId a = doc.value().document_element();
  // Comments and processing instructions add nothing, CDATA is taken as it stands and "&amp;" is
  // decoded.
  EXPECT_EQ(text_within(doc.value(), a), "xyz<w>&");
  // The first child of the outer element is the text "x", so its next sibling is the element b.
  // Its text ends at its own end tag, without the CDATA that follows.
  const xml::parse::NodeId b = doc.value().node(doc.value().node(a).first_child).next_sibling;
  EXPECT_EQ(text_within(doc.value(), b), "yz");
}

// --- Metadata --------------------------------------------------------------

TEST(Metadata, TakesTheFirstTitleAndLanguageWithText) {
  // A title or language without text is passed over, so the second of each wins here. The line
  // break and the run of blanks in the title become single spaces.
  const Package p = with_metadata(
      "<dc:title>  </dc:title><dc:title>  The\nLong   Way </dc:title><dc:title>Other</dc:title>"
      "<dc:language/><dc:language>\n en-GB </dc:language>");
  EXPECT_EQ(p.title, "The Long Way");
  EXPECT_EQ(p.language, "en-GB");

  // Elements are found below a wrapping group and without a prefix. The pieces " A", " " and "tale
  // " are joined first and collapsed afterwards, which gives "A tale".
  const Package nested = with_metadata("<group><title><![CDATA[ A]]> <i>tale </i></title></group>");
  EXPECT_EQ(nested.title, "A tale");
  EXPECT_EQ(nested.language, std::nullopt);

  // Blank titles alone leave the field unset, not set to an empty text.
  const Package blank = with_metadata("<dc:title>\n</dc:title>");
  EXPECT_EQ(blank.title, std::nullopt);
}

TEST(Metadata, PutsTheFirstAuthorFirst) {
  struct Case {
    std::string_view metadata;
    std::vector<std::string> creators;
  };
  // Each expected list is the document order with at most one change: the first creator whose role
  // is "aut" moves to the front and the others keep their order. A role attribute is looked at
  // before any refining meta.
  const Case cases[] = {
      // A role by a refining meta, then a role attribute.
      {R"(<dc:creator id="a">A</dc:creator><dc:creator opf:role="aut">B</dc:creator>)"
       R"(<meta refines="#a" property="role" scheme="marc:relators">edt</meta>)",
       {"B", "A"}},
      // No roles: document order; an empty name is dropped.
      {"<dc:creator>A</dc:creator><dc:creator> </dc:creator><dc:creator>C</dc:creator>", {"A", "C"}},
      // Only the first author moves.
      {R"(<dc:creator>A</dc:creator><dc:creator id="b">B</dc:creator><dc:creator role="aut">C</dc:creator>)"
       R"(<meta refines="#b" property="role"> aut </meta>)",
       {"B", "A", "C"}},
      // The role attribute, trimmed, wins over a refining meta.
      {R"(<dc:creator>A</dc:creator><dc:creator id="b" role="edt">B</dc:creator><dc:creator role=" aut ">C</dc:creator>)"
       R"(<meta refines="#b" property="role">aut</meta>)",
       {"C", "A", "B"}},
      // The first meta with the right refines and property decides; others
      // are passed over, and the refines text is compared exactly.
      {R"(<dc:creator>A</dc:creator><dc:creator id="b">B</dc:creator>)"
       R"(<meta refines="#b" property="file-as">aut</meta><meta refines="#b">aut</meta>)"
       R"(<meta refines=" #b" property="role">aut</meta><meta refines="#b" property="role">edt</meta>)"
       R"(<meta refines="#b" property="role">aut</meta>)",
       {"A", "B"}},
      // A refining meta before the creator counts too; the role is "aut"
      // exactly, in that case.
      {R"(<meta refines="#b" property="role">aut</meta><dc:creator>A</dc:creator><dc:creator id="b">B</dc:creator>)"
       R"(<dc:creator role="AUT">C</dc:creator>)",
       {"B", "A", "C"}},
      // Collapsed names.
      {"<dc:creator>\n Ann \n Lee </dc:creator>", {"Ann Lee"}},
  };
  // The markup is added to the message, because the loop would not show otherwise which case
  // failed.
  for (const Case& c : cases) EXPECT_EQ(with_metadata(c.metadata).creators, c.creators) << c.metadata;
}

TEST(Metadata, ReadsLayoutAndCoverMetas) {
  EXPECT_TRUE(with_metadata(R"(<meta property="rendition:layout"> pre-paginated </meta>)").fixed_layout);
  // The last layout meta decides, so a later "reflowable" takes back the earlier value.
  EXPECT_FALSE(with_metadata(R"(<meta property="rendition:layout">pre-paginated</meta>)"
                             R"(<meta property="rendition:layout">reflowable</meta>)")
                   .fixed_layout);
  EXPECT_FALSE(with_metadata(R"(<meta property="rendition:spread">pre-paginated</meta>)").fixed_layout);
  // A layout meta is never a cover meta.
  EXPECT_EQ(with_metadata(R"(<meta property="rendition:layout" name="cover" content="c">x</meta>)").cover_id,
            std::nullopt);

  EXPECT_EQ(with_metadata(R"(<meta name="cover" content=" cover-img "/>)").cover_id, "cover-img");
  // Empty content is kept as an empty id, which differs from having no cover meta at all.
  EXPECT_EQ(with_metadata(R"(<meta name="cover" content=""/>)").cover_id, "");
  // The last cover meta decides even when it lacks content: the second one clears the "a" of the
  // first.
  EXPECT_EQ(with_metadata(R"(<meta name="cover" content="a"/><meta name="cover"/>)").cover_id, std::nullopt);
  EXPECT_EQ(with_metadata(R"(<meta name="Cover" content="a"/>)").cover_id, std::nullopt);
  EXPECT_EQ(with_metadata(R"(<meta name="cover" content="a"/><meta name="cover" content="b"/>)").cover_id, "b");
}

TEST(Metadata, ComesFromTheFirstMetadataElementOnly) {
  // The first metadata element is taken in document order, at any depth and even after the spine.
  // Nothing is merged from the second one, so its creator does not appear.
  auto package = parse_opf(
      "<package><spine><itemref idref='x'/></spine>"
      "<outer><metadata><title>First</title></metadata></outer>"
      "<metadata><title>Second</title><creator>C</creator></metadata></package>",
      "content.opf");
  ASSERT_TRUE(package.has_value());
  EXPECT_EQ(package.value().title, "First");
  EXPECT_TRUE(package.value().creators.empty());
}

// --- Manifest --------------------------------------------------------------

TEST(Manifest, ResolvesHrefsAgainstThePackage) {
  // Seven of the fourteen items survive. Dropped are the two addresses with a scheme, the one that
  // climbs above the archive root, the blank href, the items without an id or an href, and the one
  // inside a group, as items must be direct children of the manifest. An id that is present but
  // empty is kept.
  const Package p = with_manifest(
      R"(<item id=" x " href="Text/ch1.xhtml" media-type=" Application/XHTML+xml " properties=" nav  scripted"/>)"
      R"(<item id="i1" href="../Images/a.png" media-type="image/png"/>)"
      R"(<item id="i2" href="/Images/a.png"/>)"
      R"(<item id="q" href="ch1.xhtml?x=1#p2" properties=""/>)"
      R"(<item id="mail" href="mailto:someone"/><item id="tel" href="tel:12"/>)"
      R"(<item id="out" href="../../x.xhtml"/><item id="blank" href=" "/>)"
      R"(<item href="no-id.xhtml"/><item id="no-href"/>)"
      R"(<item id="self" href="#top"/><item id="" href="empty-id.xhtml"/>)"
      R"(<o:item xmlns:o="urn:x" o:id="prefixed" href="p.xhtml"/>)"
      R"(<group><item id="nested" href="nested.xhtml"/></group>)");
  // Values are trimmed but keep their case, and the properties are split at blanks. An href loses
  // its query and fragment, so "#top" leaves the package file itself.
  const std::vector<Item> expected = {
      {"x", "OEBPS/Text/ch1.xhtml", "Application/XHTML+xml", {"nav", "scripted"}},
      {"i1", "Images/a.png", "image/png", {}},
      {"i2", "Images/a.png", "", {}},
      {"q", "OEBPS/ch1.xhtml", "", {}},
      {"self", "OEBPS/content.opf", "", {}},
      {"", "OEBPS/empty-id.xhtml", "", {}},
      {"prefixed", "OEBPS/p.xhtml", "", {}},
  };
  EXPECT_EQ(p.items, expected);
}

// --- Spine and reading order -----------------------------------------------

TEST(Spine, ReadsTheAttributesAndTheEntries) {
  // An entry without an idref is dropped, one with an empty idref is kept. The linear value is
  // trimmed and then compared exactly: " no " makes an entry non-linear, "No" does not.
  const Package p = with_manifest(
      "", R"(<itemref idref=" a "/><itemref idref="b" linear=" no "/><itemref idref="c" linear="No"/>)"
          R"(<itemref idref="d" linear="yes"/><itemref linear="no"/><itemref idref=""/><other idref="e"/>)",
      R"( toc=" ncx " page-progression-direction="rtl")");
  const std::vector<SpineRef> expected = {{"a", true}, {"b", false}, {"c", true}, {"d", true}, {"", true}};
  EXPECT_EQ(p.spine, expected);
  EXPECT_EQ(p.toc_id, "ncx");
  EXPECT_TRUE(p.rtl);

  // Unlike linear, the direction is not trimmed: a blank in front or capital letters leave the
  // book left to right.
  EXPECT_FALSE(with_manifest("", R"(<itemref idref="a"/>)", R"( page-progression-direction=" rtl")").rtl);
  EXPECT_FALSE(with_manifest("", R"(<itemref idref="a"/>)", R"( page-progression-direction="RTL")").rtl);
  // A missing toc attribute and an empty one stay distinct, as with the cover id.
  EXPECT_EQ(with_manifest("", R"(<itemref idref="a"/>)").toc_id, std::nullopt);
  EXPECT_EQ(with_manifest("", R"(<itemref idref="a"/>)", R"( toc="")").toc_id, "");
}

TEST(ReadingOrder, PutsLinearEntriesFirst) {
  // The linear entries come first in spine order, then the others, so "b" moves behind the second
  // "a". A repeated entry is read twice, and "x", which names no item, is left out.
  const Package p = with_manifest(
      R"(<item id="a" href="a.xhtml"/><item id="b" href="b.xhtml"/><item id="c" href="c.xhtml"/>)",
      R"(<itemref idref="a"/><itemref idref="b" linear="no"/><itemref idref="c"/><itemref idref="x"/>)"
      R"(<itemref idref="a"/>)");
  std::vector<std::pair<std::string, bool>> order;
  for (const ReadingStep& step : p.reading_order()) {
    // A step holds a pointer into the items of the package and no copy, so the Package must
    // outlive its reading order and its items must not be moved or changed meanwhile.
    EXPECT_GE(step.item, p.items.data());
    EXPECT_LT(step.item, p.items.data() + p.items.size());
    order.emplace_back(step.item->href, step.linear);
  }
  const std::vector<std::pair<std::string, bool>> expected = {
      {"OEBPS/a.xhtml", true}, {"OEBPS/c.xhtml", true}, {"OEBPS/a.xhtml", true}, {"OEBPS/b.xhtml", false}};
  EXPECT_EQ(order, expected);
}

TEST(ReadingOrder, ARepeatedIdReadsTheFirstItem) {
  // Both items with the same id stay in the manifest, but an entry that names the id leads to the
  // first.
  const Package p = with_manifest(R"(<item id="c1" href="one.xhtml"/><item id="c1" href="two.xhtml"/>)",
                                  R"(<itemref idref="c1"/>)");
  ASSERT_EQ(p.items.size(), 2u);
  const auto order = p.reading_order();
  ASSERT_EQ(order.size(), 1u);
  // Addresses are compared, since equal contents would not prove which item was found.
  EXPECT_EQ(order[0].item, &p.items[0]);
}

TEST(ReadingOrder, IsEmptyWhenNoEntryNamesAnItem) {
  // Ids are matched with their case, so "A" does not find "a".
  EXPECT_TRUE(with_manifest(R"(<item id="a" href="a.xhtml"/>)", R"(<itemref idref="A"/>)").reading_order().empty());
}

// --- Failures --------------------------------------------------------------

TEST(ParseOpf, RefusesDamagedPackages) {
  const struct {
    std::string text;
    std::string_view detail;
  } cases[] = {
      {opf("", R"(<item id="a" href="a.xhtml"/>)", R"(<itemref/><itemref linear="no"/>)"),
       "OEBPS/content.opf: an empty spine"},
      {opf("", R"(<item id="a" href="a.xhtml"/>)", ""), "OEBPS/content.opf: an empty spine"},
      {"<package><metadata/><manifest/></package>", "OEBPS/content.opf: an empty spine"},
      // Only the first spine counts.
      {"<package><spine/><spine><itemref idref='a'/></spine></package>", "OEBPS/content.opf: an empty spine"},
      {"<package>\n\n\n\n\n\n\n\n\n\n\n<spine><itemref idref='a'></spine>\n</package>", "OEBPS/content.opf: line 12"},
      {"<package><dc:title>x</dc:title><spine><itemref idref='a'/></spine></package>",
       "OEBPS/content.opf: line 1"},
      {"", "OEBPS/content.opf: line 1"},
  };
  for (const auto& c : cases) {
    auto package = parse_opf(c.text, std::string(kOpf));
    ASSERT_FALSE(package.has_value()) << c.text;
    expect_damaged(package.error(), c.detail);
  }
}

TEST(ParseOpf, ToleratesAMissingMetadataAndManifest) {
  auto package = parse_opf("<package><spine toc='n'><itemref idref='a'/></spine></package>", "content.opf");
  ASSERT_TRUE(package.has_value());
  // The whole Package is compared, so the fields not set here must keep their default values.
  Package expected;
  expected.path = "content.opf";
  expected.spine = {{"a", true}};
  expected.toc_id = "n";
  EXPECT_EQ(package.value(), expected);
  // An entry that names no item is no error when parsing; it is just left out of the reading
  // order.
  EXPECT_TRUE(package.value().reading_order().empty());
}

// --- A whole book ------------------------------------------------------------

TEST(Package, ReadsAPackedBook) {
  // The nav entry comes first in the spine but is not linear, and one href holds an escaped blank,
  // so the order and the decoding are tested on a packed book too.
  const std::string package_text = opf(
      R"(<dc:title>Small Book</dc:title><dc:language>fr</dc:language><dc:creator>Ann</dc:creator>)",
      R"(<item id="nav" href="nav.xhtml" media-type="application/xhtml+xml" properties="nav"/>)"
      R"(<item id="ch1" href="Text/ch%201.xhtml" media-type="application/xhtml+xml"/>)"
      R"(<item id="ncx" href="toc.ncx" media-type="application/x-dtbncx+xml"/>)",
      R"(<itemref idref="nav" linear="no"/><itemref idref="ch1"/>)", R"( toc="ncx")");
  const test::ArchiveBytes archive = test::make_zip({
      {"mimetype", "application/epub+zip"},
      {"META-INF/container.xml", container(R"(<rootfile full-path="Book/content.opf" )"
                                           R"(media-type="application/oebps-package+xml"/>)"),
       true},
      {"Book/content.opf", package_text, true},
  });
  auto book = zipread::ZipBook::open(std::make_shared<const std::vector<std::uint8_t>>(archive));
  ASSERT_TRUE(book.has_value()) << book.error().fmt();

  // ASSERT cannot be used in a lambda that returns a value. A missing entry is recorded and read
  // as empty text, which the parsers then refuse.
  const auto read_text = [&](std::string_view name) {
    auto bytes = book.value().read(name);
    EXPECT_TRUE(bytes.has_value()) << name;
    return bytes.has_value() ? std::string(bytes.value().begin(), bytes.value().end()) : std::string();
  };
  auto path = rootfile(read_text("META-INF/container.xml"));
  ASSERT_TRUE(path.has_value()) << path.error().fmt();
  // The path from the container serves twice: to read the package from the archive, and as the
  // base for its hrefs.
  auto package = parse_opf(read_text(path.value()), path.value());
  ASSERT_TRUE(package.has_value()) << package.error().fmt();

  const Package& p = package.value();
  EXPECT_EQ(p.path, "Book/content.opf");
  EXPECT_EQ(p.title, "Small Book");
  EXPECT_EQ(p.language, "fr");
  EXPECT_EQ(p.creators, std::vector<std::string>{"Ann"});
  EXPECT_EQ(p.toc_id, "ncx");
  const auto order = p.reading_order();
  ASSERT_EQ(order.size(), 2u);
  // "Text/ch%201.xhtml" is decoded and joined to the folder "Book/" of the package, which gives
  // the name as it would stand in the archive.
  EXPECT_EQ(order[0].item->href, "Book/Text/ch 1.xhtml");
  EXPECT_TRUE(order[0].linear);
  EXPECT_EQ(order[1].item->href, "Book/nav.xhtml");
  EXPECT_FALSE(order[1].linear);
}

}  // namespace package_test
}  // namespace pilvar::emit::formats::epub::package
