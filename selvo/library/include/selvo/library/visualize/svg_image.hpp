#pragma once
// SVG documents placed as images: parsed once into a drawable tree, with
// text set in fonts of the engine's font book and linked images read
// through the world, confined to the SVG's own folder.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "selvo/library/foundations/bytes.hpp"
#include "selvo/library/load_error.hpp"
#include "selvo/utils/expected.hpp"
#include "selvo/utils/hash.hpp"

namespace selvo::utils {
template <class T>
class Tracked;
}

namespace selvo::library {
class World;
}

namespace selvo::library::visualize {

namespace svg {
struct Tree;
}

struct SvgImageInner {
  std::shared_ptr<const svg::Tree> svg_tree;
  Bytes source_bytes;
  double width = 0;
  double height = 0;
  // Every font used while parsing, in order of first use.
  utils::Hash128 used_fonts_hash = 0;
  // Links that were refused (absolute paths, URLs, files outside the
  // SVG's folder) or failed (missing or unusable files): the image loads
  // without their pictures.
  std::vector<std::string> warnings;
};

class SvgImage final {
 public:
  // Memoised by the bytes, the families and the file, and the world's
  // answers while parsing.
  static utils::Expected<SvgImage, LoadError> with_fonts_images(const Bytes& bytes,
                                                                const utils::Tracked<World>& world,
                                                                std::vector<std::string> families,
                                                                std::optional<FileId> file);

  const svg::Tree& tree() const { return *inner_->svg_tree; }
  const Bytes& bytes() const { return inner_->source_bytes; }
  double width() const { return inner_->width; }
  double height() const { return inner_->height; }
  const std::vector<std::string>& warnings() const { return inner_->warnings; }

  friend bool operator==(const SvgImage& a, const SvgImage& b) {
    return a.inner_ == b.inner_ || (a.inner_->source_bytes == b.inner_->source_bytes &&
                                    a.inner_->used_fonts_hash == b.inner_->used_fonts_hash);
  }
  friend void hash_into(utils::StableHasher& hasher, const SvgImage& image) {
    utils::hash_into(hasher, image.inner_->source_bytes.hash());
    utils::hash_into(hasher, image.inner_->used_fonts_hash);
  }

 private:
  explicit SvgImage(std::shared_ptr<const SvgImageInner> inner) : inner_(std::move(inner)) {}
  std::shared_ptr<const SvgImageInner> inner_;
};

}  // namespace selvo::library::visualize
