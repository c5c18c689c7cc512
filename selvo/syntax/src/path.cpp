/*
 * Turns slash-separated text into normalized absolute paths and hands out 16-bit ids for rooted
 * ones. VirtualPath::create and join feed the text piece by piece to a Segments builder, whose
 * string starts with "/" throughout, and finish freezes it; the accessors slice that string
 * instead of storing parts. FileId::create and get share one process-wide table behind a
 * reader-writer lock, in which id n names the entry at index n - 1.
 */
#include "selvo/syntax/path.hpp"

#include <deque>
#include <mutex>
#include <ostream>
#include <shared_mutex>
#include <unordered_map>
#include <vector>

#include "debug_text.hpp"
#include "selvo/utils/fault.hpp"

namespace selvo::syntax {
namespace {

// Yields one piece more than there are slashes: "a//b" gives "a", "", "b", and an empty text gives
// one empty piece. The pieces are views into the caller's text.
std::vector<std::string_view> split_slashes(std::string_view text) {
  std::vector<std::string_view> pieces;
  for (;;) {
    auto slash = text.find('/');
    pieces.push_back(text.substr(0, slash));
    if (slash == std::string_view::npos) return pieces;
    text.remove_prefix(slash + 1);
  }
}

// Pushes the pieces of `text` as the components they stand for: an empty
// first piece of a non-empty text is the root, other empty pieces and "."
// are the current directory, ".." the parent.
utils::Expected<void, PathError> push_text(Segments& builder, std::string_view text) {
  auto pieces = split_slashes(text);
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    std::string_view piece = pieces[i];
    Component component = Component::cur_dir();
    if (piece.empty()) {
      if (i == 0 && !text.empty()) component = Component::root();
    } else if (piece == "..") {
      component = Component::parent_dir();
    } else if (piece != ".") {
      auto segment = Segment::create(piece);
      // With slashes split off and "", "." and ".." handled above, a backslash is the one reason
      // left for create to refuse.
      if (!segment) return utils::unexpected(PathError::Backslash);
      component = Component::normal(*segment);
    }
    SELVO_CHECK(builder.push_component(component));
  }
  return {};
}

std::vector<std::string_view> segments_of(std::string_view path) {
  // Splitting the empty rest of "/" would give one empty segment, where the root has none.
  if (path == "/") return {};
  return split_slashes(path.substr(1));
}

}  // namespace

std::ostream& operator<<(std::ostream& out, PathError error) {
  return out << (error == PathError::Escapes ? "Escapes" : "Backslash");
}

utils::Expected<Segment, std::string_view> Segment::create(std::string_view text) {
  if (text.empty() || text == "." || text == "..") return utils::unexpected(text);
  auto bad = text.find_first_of("/\\");
  if (bad != std::string_view::npos) return utils::unexpected(text.substr(bad, 1));
  return Segment(text);
}

void Segments::push_segment(std::string_view segment) {
  if (path_ != "/") path_ += '/';
  path_ += segment;
}

utils::Expected<void, PathError> Segments::push_component(Component component) {
  switch (component.kind) {
    case Component::Kind::Root:
      path_.resize(1);  // the text always starts with "/"
      break;
    case Component::Kind::CurDir:
      break;
    case Component::Kind::ParentDir: {
      // Going above the root is an error, not a no-op: "a/../.." drops a, then fails.
      if (path_ == "/") return utils::unexpected(PathError::Escapes);
      auto slash = path_.rfind('/');
      // "/a/b" has its last slash at 2 and shrinks to "/a"; "/a" has it at 0 and keeps one
      // character, the root.
      path_.resize(slash == 0 ? 1 : slash);
      break;
    }
    case Component::Kind::Normal:
      push_segment(component.segment);
      break;
  }
  return {};
}

VirtualPath Segments::finish() && { return VirtualPath(utils::SharedString(path_)); }

utils::Expected<VirtualPath, PathError> VirtualPath::create(std::string_view text) {
  Segments builder;
  SELVO_CHECK(push_text(builder, text));
  return std::move(builder).finish();
}

utils::Expected<VirtualPath, PathError> VirtualPath::join(std::string_view text) const {
  if (text.empty()) return *this;
  Segments builder;
  // Starting from this path's text makes relative pieces build on it, while a leading slash resets
  // it: "/a/c" joined with "../b" gives "/a/b", joined with "/b" gives "/b".
  builder.path_ = text_.view();
  SELVO_CHECK(push_text(builder, text));
  return std::move(builder).finish();
}

std::optional<VirtualPath> VirtualPath::parent() const {
  std::string_view text = this->text();
  if (text == "/") return std::nullopt;
  auto slash = text.rfind('/');
  return VirtualPath(utils::SharedString(text.substr(0, slash == 0 ? 1 : slash)));
}

std::optional<std::string_view> VirtualPath::last_segment() const {
  std::string_view text = this->text();
  if (text == "/") return std::nullopt;
  return text.substr(text.rfind('/') + 1);
}

std::optional<std::string_view> VirtualPath::extension() const {
  auto segment = last_segment();
  if (!segment) return std::nullopt;
  auto dot = segment->rfind('.');
  // A dot at index 0 belongs to the name, so ".hidden" has no extension, while "a." has an empty
  // one.
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  return segment->substr(dot + 1);
}

std::optional<std::string_view> VirtualPath::file_stem() const {
  auto segment = last_segment();
  if (!segment) return std::nullopt;
  auto dot = segment->rfind('.');
  if (dot == std::string_view::npos || dot == 0) return segment;
  return segment->substr(0, dot);
}

// Swaps only what follows the last dot, and takes the extension without its dot: "/a/x.tar.gz"
// with "txt" gives "/a/x.tar.txt". The root has no stem and comes back as it is.
VirtualPath VirtualPath::with_extension(std::string_view ext) const {
  auto stem = file_stem();
  if (!stem) return *this;
  std::string segment(*stem);
  segment += '.';
  segment += ext;
  // Catches a slash or backslash in the extension, and also "..a" with an empty extension, which
  // would become "..".
  if (!Segment::create(segment)) utils::fault("extension is invalid");
  std::string_view text = this->text();
  auto slash = text.rfind('/');
  std::string out(text.substr(0, slash == 0 ? 1 : slash));
  if (out != "/") out += '/';
  out += segment;
  return VirtualPath(utils::SharedString(out));
}

// Drops the common leading segments, then climbs once per segment left in the base: "/a/b/c" from
// "/a/d" gives "../b/c". Equal paths give an empty string.
std::string VirtualPath::relative_from(const VirtualPath& base) const {
  auto mine = segments_of(text());
  auto theirs = segments_of(base.text());
  std::size_t i = 0;
  while (i < mine.size() && i < theirs.size() && mine[i] == theirs[i]) ++i;
  std::string out;
  auto add = [&out](std::string_view part) {
    if (!out.empty()) out += '/';
    out += part;
  };
  for (std::size_t j = i; j < theirs.size(); ++j) add("..");
  for (std::size_t j = i; j < mine.size(); ++j) add(mine[j]);
  return out;
}

std::ostream& operator<<(std::ostream& out, const VirtualPath& path) {
  return out << debug_quoted(path.text());
}

std::ostream& operator<<(std::ostream& out, const RootedPath& path) {
  if (const PackageSpec* spec = path.root().package()) out << *spec;
  return out << path.vpath();
}

// ---- The FileId interner ----------------------------------------------------

namespace {

// Hashes the path pointed at, not the address, so a lookup with a local path finds an equal stored
// one.
struct PathPtrHash {
  std::size_t operator()(const RootedPath* path) const noexcept { return std::hash<RootedPath>{}(*path); }
};
struct PathPtrEq {
  bool operator()(const RootedPath* a, const RootedPath* b) const noexcept { return *a == *b; }
};

// One per process, never dropped, so references into `paths` live forever.
// A deque never moves its elements; the map points at them.
struct Interner {
  std::shared_mutex lock;
  std::deque<RootedPath> paths;
  std::unordered_map<const RootedPath*, std::uint16_t, PathPtrHash, PathPtrEq> ids;
};

Interner& interner() {
  static Interner* instance = new Interner();
  return *instance;
}

// Ids run from 1 to this, the largest value 16 bits hold; 0 is not handed out.
constexpr std::size_t kMaxFileIds = 0xFFFF;

}  // namespace

FileId FileId::create(RootedPath path) {
  Interner& table = interner();
  // Held from the lookup through the insertion, so two threads cannot give equal paths different
  // ids.
  std::unique_lock guard(table.lock);
  if (auto found = table.ids.find(&path); found != table.ids.end()) return FileId(found->second);
  if (table.paths.size() >= kMaxFileIds) utils::fault("out of file ids");
  auto raw = static_cast<std::uint16_t>(table.paths.size() + 1);
  const RootedPath& stored = table.paths.emplace_back(std::move(path));
  // If the map insertion throws, the deque entry must go too, or it would use up an id that no
  // lookup can find.
  try {
    table.ids.emplace(&stored, raw);
  } catch (...) {
    table.paths.pop_back();
    throw;
  }
  return FileId(raw);
}

const RootedPath& FileId::get() const {
  Interner& table = interner();
  // Guards the indexing against a concurrent emplace_back; the returned reference may outlive the
  // lock because stored paths stay in place.
  std::shared_lock guard(table.lock);
  if (raw_ == 0 || raw_ > table.paths.size()) utils::fault("file id was never interned");
  return table.paths[raw_ - 1];
}

}  // namespace selvo::syntax

std::size_t std::hash<selvo::syntax::RootedPath>::operator()(
    const selvo::syntax::RootedPath& path) const noexcept {
  std::size_t seed = std::hash<std::string_view>{}(path.vpath().text());
  if (const auto* spec = path.root().package()) {
    auto mix = [&seed](std::size_t value) { seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2); };
    mix(std::hash<std::string_view>{}(spec->namespace_.view()));
    mix(std::hash<std::string_view>{}(spec->name.view()));
    // Packs version 1.2.3 as 1 << 40, 2 << 20 and 3. Larger parts may overlap, which costs only
    // hash collisions.
    mix((std::size_t{spec->version.major} << 40) ^ (std::size_t{spec->version.minor} << 20) ^ spec->version.patch);
    mix(1);
  }
  return seed;
}
