#pragma once
// What realization is called with and answers, named here so that the
// routine table can carry it: the realization kind, the pairs of the result
// and the arenas they borrow from. Realization itself is `selvo::realize`.

#include <cstdint>
#include <memory>
#include <memory_resource>

#include "selvo/library/foundations/styles.hpp"

namespace selvo::library {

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

}  // namespace selvo::library
