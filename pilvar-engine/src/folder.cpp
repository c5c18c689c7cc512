// Folder jobs inside a job's slot: the places of found files, the order of a
// folder job's list as a tree, the folder labels of its rows and the
// mirrored folders of its Separate outputs.

#include "pilvar/engine/folder.hpp"

#include <algorithm>
#include <compare>
#include <numeric>
#include <utility>

#include <nlohmann/json.hpp>

#include "pilvar/core/naming.hpp"
#include "pilvar/core/utf8.hpp"
#include "pilvar/engine/shapes.hpp"
#include "pilvar/engine/slot.hpp"
#include "pilvar/render/dispatch.hpp"

namespace pilvar::engine {

namespace {

// The last normal component as text; empty when the path ends otherwise.
std::string file_name_text(const std::string& path) {
  // A path that ends in a slash has an empty filename(), so "/a/b/" gives an empty string here.
  // That is why one_folder() passes its root through path_key() first.
  const std::filesystem::path name = std::filesystem::path(path).filename();
  if (name.empty() || name == "." || name == "..") return {};
  return core::utf8::to_valid(name.native());
}

// Each segment is made valid UTF-8 for labels and sort keys. mirrored_folder() takes the raw
// segments instead, because it builds a real path.
std::vector<std::string> segments_text(const TreePlace& place) {
  std::vector<std::string> out;
  out.reserve(place.segments.size());
  for (const std::string& segment : place.segments) out.push_back(core::utf8::to_valid(segment));
  return out;
}

// A root folder as its rows and sort keys name it.
std::string root_name(const FolderState& folder, const TreePlace& place) {
  if (place.root >= folder.roots.size()) return {};
  return display_file_name(folder.roots[place.root].native());
}

// False for a loose file and also for a root index past the end of `roots`, so a caller may index
// `roots` with the file's root once this holds.
bool places_root(const FolderState& folder, const JobFile& file) {
  return file.place && file.place->root < folder.roots.size();
}

}  // namespace

// Works on the text alone: "/a//b/" becomes "/a/b" and "/" stays "/". Links, "." and ".." are not
// resolved, so a lookup in `Places` matches only if its keys were spelled the same way.
std::string path_key(const std::filesystem::path& path) {
  const std::string& text = path.native();
  std::string key;
  key.reserve(text.size());
  for (const char c : text) {
    if (c == '/' && !key.empty() && key.back() == '/') continue;
    key.push_back(c);
  }
  if (key.size() > 1 && key.back() == '/') key.pop_back();
  return key;
}

ScanView ScanView::of(const FolderState& folder) { return {folder.scan, core::scan::scan_kinds()}; }

nlohmann::ordered_json ScanView::to_json() const {
  return core::wire::write(*this);
}

namespace slot {

void Slot::sort_files() {
  const auto by_path = [](const JobFile& a, const JobFile& b) {
    return render::merge::natural_order(a.path, b.path) < 0;
  };
  if (!folder) {
    std::stable_sort(files.begin(), files.end(), by_path);
    return;
  }
  // A folder file's key is its root's name, its folders and its name; a
  // loose file's is its name alone, so loose files come first.
  std::vector<std::vector<std::string>> keys(files.size());
  for (std::size_t i = 0; i < files.size(); ++i) {
    const JobFile& file = files[i];
    if (places_root(*folder, file)) {
      keys[i].push_back(root_name(*folder, *file.place));
      std::vector<std::string> segments = segments_text(*file.place);
      keys[i].insert(keys[i].end(), std::make_move_iterator(segments.begin()), std::make_move_iterator(segments.end()));
    }
    keys[i].push_back(file_name_text(file.path));
  }
  const auto before = [&](std::size_t a, std::size_t b) {
    const std::vector<std::string>& ka = keys[a];
    const std::vector<std::string>& kb = keys[b];
    const auto tie = [&] { return render::merge::natural_order(files[a].path, files[b].path) < 0; };
    std::size_t i = 0;
    while (i < ka.size() && i < kb.size() && ka[i] == kb[i]) ++i;
    // One key has run out: the shorter one goes first, and keys that are equal throughout fall
    // back to the full paths.
    if (i == ka.size() || i == kb.size()) return ka.size() != kb.size() ? ka.size() < kb.size() : tie();
    // A file comes before a folder at the same level.
    const bool a_last = i + 1 == ka.size();
    const bool b_last = i + 1 == kb.size();
    // For {"Docs", "b.md"} and {"Docs", "a", "x.md"} the keys part at index 1, which is the last
    // element of the first key only, so b.md goes first although "a" sorts before it.
    if (a_last != b_last) return a_last;
    // The two strings differ here, yet natural order may still rank them equal; the full paths
    // then decide.
    const std::strong_ordering natural = core::naming::natural::natural_cmp(ka[i], kb[i]);
    return natural == std::strong_ordering::equal ? tie() : natural == std::strong_ordering::less;
  };
  // Indices are sorted rather than the files, because `keys` runs parallel to `files` and the
  // comparison reads both. The files move only once the order is settled.
  std::vector<std::size_t> order(files.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(), before);
  std::vector<JobFile> sorted;
  sorted.reserve(files.size());
  for (const std::size_t i : order) sorted.push_back(std::move(files[i]));
  files = std::move(sorted);
}

// A file that `places` doesn't know keeps the place it had. An order set by hand is left alone,
// and the selection changes only when its id no longer names a file in the list.
void Slot::place_files(const Places& places) {
  for (JobFile& file : files) {
    const auto found = places.find(path_key(file.path));
    if (found != places.end()) file.place = found->second;
  }
  if (!hand_ordered) sort_files();
  if (!selected || file(*selected) == nullptr) selected = default_selection();
}

// An empty file list passes all_of, so a job with one root and no files yet counts as one tree. A
// single loose file makes the answer false.
bool Slot::one_tree() const {
  return folder && folder->roots.size() == 1 &&
         std::all_of(files.begin(), files.end(), [](const JobFile& f) { return f.place.has_value(); });
}

// No value for a root without a usable name, such as "/", since the output would have nothing to
// be named after.
std::optional<std::filesystem::path> Slot::one_folder() const {
  if (!one_tree()) return std::nullopt;
  const std::filesystem::path root(path_key(folder->roots.front()));
  if (file_name_text(root.native()).empty()) return std::nullopt;
  return root;
}

// The folder that holds the root, and the root's name made fit for a file: "/home/Docs/" gives
// "/home" and the sanitized "Docs". Without the slash removed in one_folder(), parent_path() would
// return the root itself.
std::optional<std::pair<std::filesystem::path, std::string>> Slot::one_folder_output() const {
  const std::optional<std::filesystem::path> root = one_folder();
  if (!root) return std::nullopt;
  return std::pair{root->parent_path(), core::naming::sanitize::sanitize(file_name_text(root->native()))};
}

// The root's name leads only when there is more than one tree to tell apart: segments a and b
// under Docs give {"a", "b"} in a one-tree job and {"Docs", "a", "b"} otherwise. The caller passes
// `one_tree` in, so that the walk over the files isn't repeated for each row.
std::vector<std::string> Slot::folder_segments(const JobFile& file, bool one_tree) const {
  if (!folder || !places_root(*folder, file)) return {};
  std::vector<std::string> out;
  if (!one_tree) out.push_back(root_name(*folder, *file.place));
  std::vector<std::string> segments = segments_text(*file.place);
  out.insert(out.end(), std::make_move_iterator(segments.begin()), std::make_move_iterator(segments.end()));
  return out;
}

std::optional<std::filesystem::path> Slot::mirrored_folder(const JobFile& file) const {
  if (!folder || !folder->mirror || !places_root(*folder, file)) return std::nullopt;
  std::vector<std::filesystem::path> components(file.place->segments.begin(), file.place->segments.end());
  return core::scan::mirror_dir(folder->roots[file.place->root], components, folder->mirror_base, lang);
}

}  // namespace slot
}  // namespace pilvar::engine
