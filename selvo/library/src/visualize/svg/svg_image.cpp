// SVG images as the image element decodes them: the reader's callbacks over
// the world (fonts from the font book, linked images as files), the
// failures as load errors, and the memoised result.

#include "selvo/library/visualize/svg_image.hpp"

#include <mutex>

#include "selvo/library/engine.hpp"
#include "selvo/library/file_error.hpp"
#include "selvo/library/foundations/path.hpp"
#include "selvo/library/text/font.hpp"
#include "selvo/library/text/font_book.hpp"
#include "selvo/library/text/ink.hpp"
#include "selvo/library/text/instance.hpp"
#include "selvo/library/visualize/pdf_image.hpp"
#include "selvo/library/visualize/svg_parse.hpp"
#include "selvo/library/visualize/svg_tree.hpp"
#include "selvo/utils/memo.hpp"
#include "selvo/utils/timing.hpp"
#include "selvo/utils/utf8.hpp"

namespace selvo::library::visualize {

namespace {

bool generic_family(std::string_view name) {
  static constexpr std::string_view kGeneric[] = {"serif", "sans-serif", "cursive", "fantasy", "monospace",
                                                  "system-ui", "emoji", "math", "fangsong", "ui-serif",
                                                  "ui-sans-serif", "ui-monospace", "ui-rounded"};
  return std::find(std::begin(kGeneric), std::end(kGeneric), name) != std::end(kGeneric);
}

// The callbacks of one parse. The reader calls them from its own thread,
// but the lock keeps them safe to share.
class WorldCallbacks final : public svg::SvgCallbacks {
 public:
  // Keeps references to the world and the families, so both must outlive the object. A null font
  // book is allowed: select and provide_fallback then find nothing.
  WorldCallbacks(const utils::Tracked<World>& world, const std::vector<std::string>& families,
                 std::optional<FileId> file)
      : world_(world), families_(families), file_(file), book_(world.font_book()) {}

  // Tries the families the document asks for, in their order, then the caller's own. The result is
  // a reader id, a position in `fonts_`, and not a book index.
  std::optional<std::size_t> provide_font(const svg::FontQuery& query) override {
    const std::lock_guard lock(mutex_);
    FontVariant variant = query.variant;
    variant.weight.number = std::clamp<std::uint16_t>(variant.weight.number, 100, 900);
    for (const std::string& family : query.families) {
      const std::string lower = lowercase_family(family);
      // A generic name is no face of its own, so it is passed over and the choice falls to the
      // next name and in the end to `families_`. With `Foo, serif` and no Foo in the book, the
      // caller's families decide.
      if (generic_family(lower)) continue;
      if (auto id = select(lower, variant)) return id;
    }
    for (const std::string& family : families_) {
      if (auto id = select(lowercase_family(family), variant)) return id;
    }
    return std::nullopt;
  }

  // Looks for a face that can draw `c`, in the style of the first face already used. `used` holds
  // reader ids, so the front one is checked against `fonts_` before it serves as an index. Without
  // a usable one, `like` stays null and the variant is the default.
  std::optional<std::size_t> provide_fallback(char32_t c, std::span<const std::size_t> used) override {
    const std::lock_guard lock(mutex_);
    const FontInfo* like = nullptr;
    FontVariant variant;
    if (!used.empty() && used.front() < fonts_.size()) {
      // `like` points into `fonts_`, whose elements may move when register_font appends. It must
      // be done with before register_font is called below.
      like = &fonts_[used.front()].second.info();
      variant = like->variant;
    }
    const std::string text = utils::utf8::encode(c);
    // A face whose map lists the character may leave its glyph blank.
    const auto draws = [&](std::size_t candidate, char32_t wanted) {
      // Candidates are loaded straight from the world and not registered, so faces that are merely
      // tried get no id and do not enter the fonts hash. A face that fails to load counts as one
      // that cannot draw.
      const std::optional<Font> font = world_.font(candidate);
      return font && GlyphInk(FontInstance::build(*font, {}).face()).draws(wanted);
    };
    auto index = book_ ? book_->get().select_fallback(like, variant, text, draws) : std::nullopt;
    if (!index) return std::nullopt;
    auto id = register_font(*index);
    if (!id || std::find(used.begin(), used.end(), *id) != used.end()) return std::nullopt;
    return id;
  }

  const Font* font(std::size_t id) const override {
    const std::lock_guard lock(mutex_);
    return id < fonts_.size() ? &fonts_[id].second : nullptr;
  }

  // A linked picture that may not be followed or cannot be read is left
  // out with a warning; the rest of the drawing is kept.
  std::optional<svg::LinkedImage> load_href(std::string_view href) override {
    const std::lock_guard lock(mutex_);
    auto result = load(href);
    if (result) return std::move(*result);
    warnings_.push_back("failed to load linked image " + std::string(href) + " in SVG (" + result.error().reason +
                        ")");
    return std::nullopt;
  }

  utils::Hash128 used_fonts_hash() { return hasher_.finish128(); }
  std::vector<std::string> take_warnings() { return std::move(warnings_); }

 private:
  struct Failure {
    std::string reason;
  };

  // Like register_font and load, this runs with `mutex_` held by the public callback that calls
  // it. `std::mutex` is not recursive, so these helpers must neither lock it nor call the public
  // callbacks.
  std::optional<std::size_t> select(const std::string& family, const FontVariant& variant) {
    if (!book_) return std::nullopt;
    auto index = book_->get().select(family, variant);
    if (!index) return std::nullopt;
    return register_font(*index);
  }

  // Gives a face its reader id. Entries are appended and not removed, so an id stays valid for the
  // whole parse. Asking for book indices 42, 7 and 42 again gives ids 0, 1 and 0.
  std::optional<std::size_t> register_font(std::size_t index) {
    for (std::size_t i = 0; i < fonts_.size(); ++i) {
      if (fonts_[i].first == index) return i;
    }
    std::optional<Font> font = world_.font(index);
    if (!font) return std::nullopt;
    // The hash takes in each face once, on its first registration, so it depends on the order in
    // which faces are first asked for.
    utils::hash_into(hasher_, font->data().hash());
    hasher_.write_usize(font->index());
    fonts_.emplace_back(index, std::move(*font));
    return fonts_.size() - 1;
  }

  // Gives the picture, or the reason that load_href puts in its warning. The tests on the link's
  // text and on its folder come before the world is asked, so a refused link causes no read.
  utils::Expected<svg::LinkedImage, Failure> load(std::string_view href) {
    std::string_view rest = href;
    if (rest.size() >= 7 && rest.starts_with("file://")) rest.remove_prefix(7);
    if (rest.starts_with("/")) return utils::unexpected(Failure{"absolute paths are not allowed"});
    if (const std::size_t scheme = rest.find("://"); scheme != std::string_view::npos) {
      const bool all_scheme = std::all_of(rest.begin(), rest.begin() + static_cast<std::ptrdiff_t>(scheme), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
      });
      if (all_scheme) return utils::unexpected(Failure{"URLs are not allowed"});
    }
    auto resolved = PathOrStr(std::string(rest)).resolve_if_some(file_);
    if (!resolved) return utils::unexpected(Failure{resolved.error().message});
    // Only files in the SVG's own folder and below it.
    const syntax::RootedPath& svg_path = file_->get();
    const std::optional<syntax::VirtualPath> folder = svg_path.vpath().parent();
    std::string prefix(folder ? folder->text() : std::string_view("/"));
    // The closing slash makes the prefix test stop at whole folder names. For an SVG in `/img` the
    // prefix is `/img/`, which accepts `/img/sub/a.png` and refuses `/img2/a.png`. A parent that
    // is already `/` gets no second slash.
    if (!prefix.ends_with('/')) prefix.push_back('/');
    if (!(resolved->root() == svg_path.root()) || !resolved->vpath().text().starts_with(prefix)) {
      return utils::unexpected(Failure{"the file is outside the folder of the SVG"});
    }
    const FileId id = FileId::create(*resolved);
    auto data = world_.file(id);
    if (!data) {
      return utils::unexpected(Failure{
          std::visit(
              [&](const auto& kind) -> std::string {
                using T = std::decay_t<decltype(kind)>;
                if constexpr (std::is_same_v<T, FileError::NotFound>) {
                  return "file not found, searched at " + kind.path;
                } else if constexpr (std::is_same_v<T, FileError::AccessDenied>) {
                  return "access denied";
                } else if constexpr (std::is_same_v<T, FileError::IsDirectory>) {
                  return "is a directory";
                } else if constexpr (std::is_same_v<T, FileError::Other>) {
                  return kind.message ? kind.message->str() : "unspecified error";
                } else {
                  return "unexpected error: " + data.error().to_string();
                }
              },
              data.error().variant())});
    }
    const Bytes bytes = Bytes::copy_from(data->as_slice());
    // The extension has the first say; the bytes are examined when it names no known format, in
    // the order raster, SVG, PDF.
    std::optional<ImageFormat> format = format_from_extension(resolved->vpath());
    if (!format) {
      if (auto exchange = detect_exchange_format(bytes.as_slice())) format = ImageFormat{RasterFormat{*exchange}};
    }
    if (!format && svg::is_svg_data(bytes.as_slice())) format = ImageFormat{VectorFormat::Svg};
    if (!format && is_pdf(bytes.as_slice())) format = ImageFormat{VectorFormat::Pdf};
    if (!format) return utils::unexpected(Failure{"unknown image format"});
    if (const RasterFormat* raster = format->raster()) {
      if (const auto* exchange = std::get_if<ExchangeFormat>(&raster->v)) return svg::LinkedImage{bytes, *exchange};
      return utils::unexpected(Failure{"unknown image format"});
    }
    if (*format->vector() == VectorFormat::Svg) return utils::unexpected(Failure{"SVG images are not supported yet"});
    return utils::unexpected(Failure{"PDF documents are not supported"});
  }

  const utils::Tracked<World>& world_;
  const std::vector<std::string>& families_;
  std::optional<FileId> file_;
  std::shared_ptr<const utils::LazyHash<FontBook>> book_;
  mutable std::mutex mutex_;
  std::vector<std::pair<std::size_t, Font>> fonts_;  // book index and face, by reader id
  utils::StableHasher hasher_;
  std::vector<std::string> warnings_;
};

// What a cached result holds: the source bytes are shared with the caller;
// the tree is about this much per node (paths with their points).
constexpr std::size_t kBytesPerTreeNode = 256;

// The cache's size estimate. A tree of 1000 nodes counts as 256,000 bytes, a failure as the length
// of its message.
std::size_t held_bytes(const utils::Expected<SvgImage, LoadError>& result) {
  if (!result) return result.error().message.size();
  return result->tree().node_count * kBytesPerTreeNode;
}

LoadError parse_error(const svg::ParseFailure& failure) {
  if (failure.kind == svg::ParseFailure::Kind::Xml) return format_xml_like_error("SVG", failure.xml);
  return LoadError::make(ErrorPosition::unknown(), "failed to parse SVG", svg::failure_detail(failure.kind));
}

}  // namespace

// Results are cached under the hash of the bytes, the families and the file. The file matters even
// for equal bytes, because relative links resolve against it and the folder test starts from it.
utils::Expected<SvgImage, LoadError> SvgImage::with_fonts_images(const Bytes& bytes,
                                                                 const utils::Tracked<World>& world,
                                                                 std::vector<std::string> families,
                                                                 std::optional<FileId> file) {
  using Result = utils::Expected<SvgImage, LoadError>;
  static auto& cache = *new utils::MemoCache<Result, utils::Tracked<World>>(&held_bytes);
  return cache.call(
      utils::memo_key(bytes.hash(), families, file),
      [&](utils::Tracked<World> tracked) -> Result {
        const auto timing = utils::TimingScope::create("load svg");
        WorldCallbacks callbacks(tracked, families, file);
        auto tree = svg::parse_svg(bytes.as_slice(), &callbacks);
        if (!tree) return utils::unexpected(parse_error(tree.error()));
        auto inner = std::make_shared<SvgImageInner>();
        inner->svg_tree = std::move(*tree);
        inner->source_bytes = bytes;
        inner->width = inner->svg_tree->width;
        inner->height = inner->svg_tree->height;
        // Hash and warnings are complete only once parse_svg has returned, so they are collected
        // here. Stored in the result, they come back on a cache hit too, though no callback runs
        // then. When the parse fails, the warnings are dropped with `callbacks`.
        inner->used_fonts_hash = callbacks.used_fonts_hash();
        inner->warnings = callbacks.take_warnings();
        return SvgImage(std::move(inner));
      },
      world);
}

}  // namespace selvo::library::visualize
