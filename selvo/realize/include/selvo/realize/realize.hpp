#pragma once
// Realization: content under a chain of styles becomes the flat list of
// (content, style chain) pairs that layout consumes. On the way show rules
// transform elements, each element is prepared once (location, implicit set
// rules, synthesized and materialized fields, introspection tags), set rules
// are checked for where they may stand, runs of elements are grouped into
// paragraphs, lists and citation groups, text show rules act on runs of
// text, and what layout has no use for is dropped.
//
// The result borrows: every pair refers to content and styles that either
// came in with the call or were stored in the caller's arenas, so it stays
// valid exactly as long as both do.

#include <cstdint>
#include <memory>
#include <memory_resource>
#include <vector>

#include "selvo/library/diag.hpp"
#include "selvo/library/foundations/styles.hpp"

namespace selvo::library {
class NativeRuleMap;
class SplitLocator;
struct Engine;
}  // namespace selvo::library

namespace selvo::realize {

using library::Content;
using library::DiagResult;
using library::StyleChain;
using library::Styles;

class DocumentInfo;

// Whether a fragment's content turned out to be inline only.
enum class FragmentFlow : std::uint8_t { Inline, Block };

// Who realizes what: the root of a bundle or a document, the content of a
// container (a fragment), the body of a paragraph, or math. The document
// kind fills the caller's document information from document and text set
// rules; the fragment kind writes inline into the caller's flow when its
// content is inline only.
class RealizeMode final {
 public:
  enum class Kind : std::uint8_t { Bundle, Document, Fragment, Par, Math };

  static RealizeMode bundle() { return RealizeMode(Kind::Bundle); }
  static RealizeMode document(DocumentInfo& info) {
    RealizeMode mode(Kind::Document);
    mode.info_ = &info;
    return mode;
  }
  static RealizeMode fragment(FragmentFlow& flow) {
    RealizeMode mode(Kind::Fragment);
    mode.flow_ = &flow;
    return mode;
  }
  static RealizeMode par() { return RealizeMode(Kind::Par); }
  static RealizeMode math() { return RealizeMode(Kind::Math); }

  Kind kind() const { return kind_; }
  // The document kind's information, else null.
  DocumentInfo* info() const { return info_; }
  // The fragment kind's flow, else null.
  FragmentFlow* flow() const { return flow_; }

 private:
  explicit RealizeMode(Kind kind) : kind_(kind) {}

  Kind kind_;
  DocumentInfo* info_ = nullptr;
  FragmentFlow* flow_ = nullptr;
};

// One piece of the result: borrowed content under a borrowed chain.
struct Pair {
  const Content* content;
  StyleChain styles;
};

// What the result of realization borrows from, owned by the caller: the
// content and style lists made while realizing, the copies of style chains
// that pairs link to, and scratch lists. Storing is one append; nothing is
// freed before the arenas are, and nothing stored ever moves.
class Arenas final {
 public:
  Arenas();
  ~Arenas();
  Arenas(const Arenas&) = delete;
  Arenas& operator=(const Arenas&) = delete;

  const Content& store(Content content);
  const Styles& store(Styles styles);
  const StyleChain& store(const StyleChain& chain);

  // The bump arena for scratch lists.
  std::pmr::memory_resource* bump();

 private:
  struct Storage;
  std::unique_ptr<Storage> storage_;
};

// Realizes `content` under `styles` with the built-in rules of `rules`.
// Fails with the first structural error (set rules out of place, the depth
// limits, failing regular-expression rules and synthesis); errors of
// element show rules are delayed into the engine's sink instead.
DiagResult<std::vector<Pair>> realize(RealizeMode mode, library::Engine& engine,
                                      library::SplitLocator& locator, Arenas& arenas,
                                      const Content& content, StyleChain styles,
                                      const library::NativeRuleMap& rules);

// The same with the standard library's own built-in rules.
DiagResult<std::vector<Pair>> realize(RealizeMode mode, library::Engine& engine,
                                      library::SplitLocator& locator, Arenas& arenas,
                                      const Content& content, StyleChain styles);

}  // namespace selvo::realize
