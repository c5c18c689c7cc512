#pragma once
// A source: one markup file as the engine holds it, with its file id, its
// parsed and numbered tree and its line table (which owns the text). Shared,
// immutable, and hashed lazily on first use.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "selvo/syntax/file_id.hpp"
#include "selvo/syntax/lines.hpp"
#include "selvo/syntax/node.hpp"
#include "selvo/syntax/span.hpp"
#include "selvo/utils/hash.hpp"

namespace selvo::syntax {

class Source final {
 public:
  // Parses the text as markup and numbers the tree for `id`.
  static Source create(FileId id, std::string text);

  FileId id() const { return inner().id; }
  const std::string& text() const { return inner().lines.text(); }
  const SyntaxNode& root() const { return inner().root; }
  const Lines& lines() const { return inner().lines; }

  // The byte range of the node with this number, narrowed by a sub-range
  // relative to the node; none when no node has the number.
  std::optional<ByteRange> range(std::uint64_t number, std::optional<ByteRange> sub_range = {}) const;
  // The node a span points at: by byte range for range spans, by number for
  // node-number spans.
  std::optional<LinkedNode> find(Span span) const;

  // The 128-bit hash: file id and text. The tree and its spans are not fed:
  // `create` is the only way to a source, and it derives both from these
  // two alone, so hashing them again would walk every node for nothing.
  utils::Hash128 hash() const { return inner_->hash(); }

  friend void hash_into(utils::StableHasher& hasher, const Source& source) {
    utils::Hash128 hash = source.hash();
    hasher.write(&hash, sizeof hash);
  }

 private:
  struct Inner {
    SyntaxNode root;
    Lines lines;
    FileId id;
    friend void hash_into(utils::StableHasher& hasher, const Inner& inner) {
      hash_into(hasher, inner.id);
      hash_into(hasher, std::string_view(inner.lines.text()));
    }
  };

  explicit Source(std::shared_ptr<const utils::LazyHash<Inner>> inner) : inner_(std::move(inner)) {}
  const Inner& inner() const { return inner_->get(); }

  std::shared_ptr<const utils::LazyHash<Inner>> inner_;
};

// Resolves a span and its range word to a byte range in its file. Node-number
// spans need the file's source, which `source_of` provides (none when it is
// unavailable). Detached spans resolve to none.
std::optional<ByteRange> resolve_span(Span span, std::uint64_t range_word,
                                      const std::function<std::optional<Source>(FileId)>& source_of);

}  // namespace selvo::syntax
