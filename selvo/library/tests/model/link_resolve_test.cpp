// How links find their destinations: labels before layout, the destination
// in words, links between the documents of a bundle and relative URIs.

#include <gtest/gtest.h>

#include <map>

#include "engine_fixture.hpp"
#include "selvo/library/elements/text/text_elem.hpp"
#include "selvo/library/foundations/styles.hpp"
#include "selvo/library/model/link_resolve.hpp"
#include "selvo/library/text/lang.hpp"

namespace selvo::library {
namespace link_resolve_test {

using testing::span;

syntax::VirtualPath path(std::string_view text) { return syntax::VirtualPath::create(text).value(); }
Location location(std::uint64_t n) { return Location(utils::Hash128{n}); }

// A finished bundle that knows anchors and document paths by location.
class BundleIntrospector final : public Introspector {
 public:
  std::map<std::uint64_t, Str> anchors;
  std::map<std::uint64_t, Str> paths;

  ContentList query(const Selector&) const override { return {}; }
  std::optional<Content> query_first(const Selector&) const override { return std::nullopt; }
  ElementOrError query_unique(const Selector& selector) const override {
    return EmptyIntrospector::get().query_unique(selector);
  }
  ElementOrError query_label(Label label) const override { return EmptyIntrospector::get().query_label(label); }
  ContentList query_labelled() const override { return {}; }
  std::uint64_t query_count_before(const Selector&, Location) const override { return 0; }
  std::uint64_t label_count(Label) const override { return 0; }
  std::optional<Location> locator(utils::Hash128, Location) const override { return std::nullopt; }
  std::optional<std::uint64_t> page_count(Location) const override { return std::nullopt; }
  std::optional<std::uint64_t> page(Location) const override { return std::nullopt; }
  std::optional<PagedPosition> position(Location) const override { return std::nullopt; }
  std::optional<Numbering> page_numbering(Location) const override { return std::nullopt; }
  std::optional<Content> page_supplement(Location) const override { return std::nullopt; }
  std::optional<Str> link_anchor(Location at) const override { return find(anchors, at); }
  std::optional<Location> lookup_location(Location) const override { return std::nullopt; }
  std::optional<Str> document_path(Location at) const override { return find(paths, at); }

 private:
  static std::optional<Str> find(const std::map<std::uint64_t, Str>& map, Location at) {
    for (const auto& [key, value] : map) {
      if (location(key) == at) return value;
    }
    return std::nullopt;
  }
};

using BundleEngine = testing::TestEngineOver<BundleIntrospector>;

std::string uri_of(const ResolvedLink& link) {
  auto uri = link.into_relative_uri();
  return uri ? *uri : std::string(uri.error());
}

TEST(ResolvedLink, RelativeUris) {
  struct Case {
    ResolvedLink link;
    const char* uri;
  };
  const Case cases[] = {
      {ResolvedLink::Anchor{Str("x")}, "#x"},
      {ResolvedLink::Relative{path("/a/b.html"), path("/a/c d.html"), Str("x")}, "c%20d.html#x"},
      {ResolvedLink::Relative{path("/a/b.html"), path("/a/c d.html"), Str("")}, "c%20d.html"},
      {ResolvedLink::Relative{path("/a/b.html"), path("/e/ü~_-.html"), Str("y")}, "../e/%C3%BC~_-.html#y"},
      {ResolvedLink::Relative{path("/a/b.html"), path("/a/q?#%.html"), Str("")}, "q%3F%23%25.html"},
      {ResolvedLink::Relative{path("/"), path("/a.html"), Str("x")}, "containing document has invalid path"},
  };
  for (const Case& c : cases) EXPECT_EQ(uri_of(c.link), c.uri);
}

TEST(ResolvedLink, EarlyAndLateResolution) {
  // Destinations: 1 in /a/one.html, 2 in /a/two.html, 3 outside every
  // document, 4 without an anchor. The link itself lies at 10 (in
  // /a/one.html) or at 11 (outside every document).
  BundleEngine b;
  b.introspector.anchors = {{1, Str("one")}, {2, Str("two")}, {3, Str("loose")}};
  b.introspector.paths = {{1, Str("/a/one.html")}, {2, Str("/a/two.html")}, {4, Str("/a/one.html")},
                          {10, Str("/a/one.html")}};
  struct Case {
    std::uint64_t own;
    std::uint64_t destination;
    const char* early;
    const char* late;
  };
  const Case cases[] = {
      {10, 1, "#one", "#one"},
      {10, 2, "two.html#two", "two.html#two"},
      {10, 3, "link destination is not within a document", "none"},
      {10, 4, "failed to determine link anchor", "none"},
      {11, 3, "#loose", "#loose"},
      {11, 1, "failed to resolve cross-link", "none"},
  };
  for (const Case& c : cases) {
    auto early = resolve_link_early(b.engine, location(c.own), location(c.destination), span(2));
    EXPECT_EQ(early ? uri_of(*early) : std::string(early.error()), c.early) << c.own << "->" << c.destination;
    const std::optional<Str> own_path = b.introspector.document_path(location(c.own));
    const std::optional<syntax::VirtualPath> current =
        own_path ? std::optional<syntax::VirtualPath>(path(own_path->view())) : std::nullopt;
    auto late = resolve_link_late(b.introspector, current, location(c.destination));
    EXPECT_EQ(late ? uri_of(*late) : "none", c.late) << c.own << "->" << c.destination;
  }
  // Every question asked before layout was recorded for the convergence check.
  EXPECT_FALSE(b.sink.introspections().empty());
}

TEST(LinkAnchorIntrospection, WarnsWhenTheAnchorKeepsChanging) {
  BundleIntrospector settled;
  settled.anchors = {{1, Str("a")}};
  BundleIntrospector moved;
  moved.anchors = {{1, Str("b")}};
  EmptyIntrospector none;
  const LinkAnchorIntrospection question{location(1), span(4)};
  Observations<std::optional<Str>> observed{{{&none, std::nullopt},
                                             {&settled, Str("a")},
                                             {&settled, Str("a")},
                                             {&settled, Str("a")},
                                             {&settled, Str("a")},
                                             {&moved, Str("b")}}};
  const SourceDiagnostic warning = question.diagnose(observed);
  EXPECT_EQ(warning.message.str(), "link anchor assigned to the destination element did not stabilize");
  ASSERT_FALSE(warning.hints.empty());
  EXPECT_EQ(warning.hints.back().text.str(),
            "the following anchors were observed:\n- run 1: (no anchor)\n- run 2: a\n- run 3: a\n- run 4: a\n"
            "- run 5: a\n- final: b");
}

TEST(LinkTarget, ResolvesBeforeLayout) {
  testing::TestEngine t;
  const Destination url = Destination(Url::from_str(Str("https://x.org")).value());
  EXPECT_EQ(resolve_link_target(LinkTarget(url), t.engine, span(2)).value(), url);
  auto missing = resolve_link_target(LinkTarget(Label::construct("nowhere").value()), t.engine, span(2));
  EXPECT_EQ(testing::describe(missing), "label `<nowhere>` does not exist in the document @ 2");
}

TEST(AltText, DescribesTheDestination) {
  struct Case {
    const char* name;
    Destination destination;
    const char* lang;
    const char* text;
  };
  const auto url = [](std::string_view text) { return Destination(Url::from_str(Str(text)).value()); };
  const Case cases[] = {
      {"a web address", url("https://x.org"), "en", "https://x.org"},
      {"an email address", url("mailto:a@b.org"), "en", "Email a@b.org"},
      {"a telephone number in German", url("tel:123"), "de", "Telefon 123"},
      {"a position", Destination(PagedPosition{3, Point()}), "en", "page 3"},
      {"a position in German", Destination(PagedPosition{1, Point()}), "de", "Seite 1"},
  };
  for (const Case& c : cases) {
    testing::TestEngine t;
    Styles styles;
    text::TextElem::set_lang(styles, *Lang::from_code(c.lang));
    auto text = alt_text(c.destination, t.engine, StyleChain(styles), span(2));
    ASSERT_TRUE(text.has_value()) << c.name;
    EXPECT_EQ(text->view(), c.text) << c.name;
  }
}

}  // namespace link_resolve_test
}  // namespace selvo::library
