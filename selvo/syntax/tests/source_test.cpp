#include "selvo/syntax/source.hpp"

#include <gtest/gtest.h>

#include "selvo/syntax/path.hpp"

namespace selvo::syntax {
namespace source_test {

FileId file(std::string_view path) {
  return FileId::create(RootedPath(VirtualRoot::project(), VirtualPath::create(path).value()));
}

TEST(Source, RangeSpans) {
  FileId id = *FileId::from_raw(3);
  auto no_sources = [](FileId) -> std::optional<Source> { return std::nullopt; };
  Span span = Span::from_range(id, {10, 20});
  EXPECT_EQ(resolve_span(span, 0, no_sources), (ByteRange{10, 20}));
  EXPECT_EQ(resolve_span(span, pack_range(2, 4), no_sources), (ByteRange{12, 14}));
  EXPECT_EQ(resolve_span(Span::from_offset(id, 7), 12, no_sources), (ByteRange{7, 12}));
  EXPECT_EQ(resolve_span(Span::detached(), 0, no_sources), std::nullopt);
}

TEST(Source, NodeSpansResolveToTheirNodes) {
  FileId id = file("source-test/main.sv");
  Source source = Source::create(id, "= Title\n*strong* text");
  EXPECT_EQ(source.root().full_text(), source.text());
  EXPECT_EQ(source.lines().len_lines(), 2u);
  auto lookup = [&](FileId wanted) -> std::optional<Source> {
    if (wanted == id) return source;
    return std::nullopt;
  };
  // Every node's span resolves to the node's own byte range.
  std::function<void(const LinkedNode&)> visit = [&](const LinkedNode& node) {
    EXPECT_EQ(node->span().id(), id);
    EXPECT_EQ(resolve_span(node->span(), 0, lookup), node.range());
    EXPECT_EQ(source.range(node->span().number()), node.range());
    for (const auto& child : node.children()) visit(child);
  };
  visit(LinkedNode(source.root()));
  EXPECT_EQ(source.range(1), std::nullopt);
  EXPECT_EQ(source.range(source.root().upper()), std::nullopt);

  auto strong = source.find(Span::from_range(id, {8, 16}));
  ASSERT_TRUE(strong);
  EXPECT_EQ(strong->kind(), SyntaxKind::Strong);
  EXPECT_EQ(source.find(strong->get().span())->range(), (ByteRange{8, 16}));
}

TEST(Source, Hashing) {
  FileId id = file("source-test/hash.sv");
  Source a = Source::create(id, "hello *world*");
  Source b = Source::create(id, "hello *world*");
  Source c = Source::create(id, "hello _world_");
  EXPECT_EQ(a.hash(), b.hash());
  EXPECT_NE(a.hash(), c.hash());
  EXPECT_NE(a.hash(), 0u);
  // A source inside another value feeds only its 16-byte hash.
  EXPECT_EQ(utils::hash128(a), utils::hash128(a.hash()));
}

}  // namespace source_test
}  // namespace selvo::syntax
