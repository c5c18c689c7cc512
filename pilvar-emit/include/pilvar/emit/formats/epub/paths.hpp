#pragma once
// How every href of a book (in the container, the package, the navigation
// documents, the chapters) becomes a file path inside the book. Paths that
// would leave the book are never produced.

#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace pilvar::emit::formats::epub::paths {

// A normalized path inside the book with an optional fragment (never an
// empty one).
struct LocalRef {
  std::string path;
  std::optional<std::string> fragment;
  friend bool operator==(const LocalRef&, const LocalRef&) = default;
};

// An href that starts with a URL scheme, kept as written (trimmed).
struct External {
  std::string href;
  friend bool operator==(const External&, const External&) = default;
};

// An href that names nothing inside the book and no outside address.
struct Unusable {
  friend bool operator==(const Unusable&, const Unusable&) = default;
};

using Resolved = std::variant<LocalRef, External, Unusable>;

// Resolves `href` as written in the document at `base` (a path inside the
// book). An href with no path part ("#note") stays in `base` itself, which
// is then returned as given. A path starting with "/", or any path against
// a base in the book's root, is taken from the root of the book.
Resolved resolve(std::string_view base, std::string_view href);

// Replaces each "%" followed by two hexadecimal digits with that byte, then
// reads the bytes as UTF-8, invalid sequences becoming U+FFFD.
std::string percent_decode(std::string_view text);

}  // namespace pilvar::emit::formats::epub::paths
