#include "pilvar/emit/formats/notebook/picture.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "formats/notebook/writer.hpp"
#include "pilvar/core/i18n.hpp"
#include "pilvar/emit/formats/embed.hpp"
#include "pilvar/emit/image/info.hpp"
#include "pilvar/emit/svo/templates.hpp"

namespace pilvar::emit::formats::notebook::picture {
namespace {

// A hint for `name`: from the entry under the MIME key when that entry names
// it, else from the top level; only a finite number of at least 1 counts.
std::optional<double> hint(const Json& metadata, std::string_view mime, std::string_view name) {
  const auto& top = metadata.get_ref<const Json::object_t&>();
  const Json* value = nullptr;
  if (const auto nested = top.find(mime); nested != top.end() && nested->second.is_object()) {
    const auto& entry = nested->second.get_ref<const Json::object_t&>();
    if (const auto it = entry.find(name); it != entry.end()) value = &it->second;
  }
  if (value == nullptr) {
    if (const auto it = top.find(name); it != top.end()) value = &it->second;
  }
  if (value == nullptr || !value->is_number()) return std::nullopt;
  const double number = value->get<double>();
  if (!std::isfinite(number) || number < 1) return std::nullopt;
  return number;
}

// Rounded half away from zero and held to 1 … 4,294,967,295. Hints near the
// largest double can make a side infinite and the other not a number; both
// end inside the range.
std::uint32_t pixels(double value) {
  constexpr double kMax = std::numeric_limits<std::uint32_t>::max();
  const double rounded = std::round(value);
  if (!(rounded >= 1.0)) return 1;
  return rounded >= kMax ? std::numeric_limits<std::uint32_t>::max() : static_cast<std::uint32_t>(rounded);
}

}  // namespace

std::optional<Px> display_px(const std::optional<Json>& metadata, std::string_view mime, std::optional<Px> natural) {
  std::optional<double> width;
  std::optional<double> height;
  if (metadata && metadata->is_object()) {
    width = hint(*metadata, mime, "width");
    height = hint(*metadata, mime, "height");
  }
  if (natural && natural->first != 0 && natural->second != 0) {
    const double nw = natural->first;
    const double nh = natural->second;
    if (!width && !height) return natural;
    const double box_w = width ? *width : *height * nw / nh;
    const double box_h = height ? *height : *width * nh / nw;
    const double scale = std::min({nw / box_w, nh / box_h, 1.0});
    return Px{pixels(box_w * scale), pixels(box_h * scale)};
  }
  if (width && height) return Px{pixels(*width), pixels(*height)};
  return std::nullopt;
}

}  // namespace pilvar::emit::formats::notebook::picture

namespace pilvar::emit::formats::notebook {

bool NbWriter::picture(MimeKind kind, const Json& value, const std::optional<Json>& metadata,
                       std::optional<std::string_view> prompt, svo::SvoBuf& body) {
  const std::optional<std::string> text = value_text(value);
  if (!text) return false;
  const std::string_view mime = mime_key(kind);
  // Equal pictures share one key, so a plot shown twice is embedded once.
  std::string key = "nb-output:" + std::string(mime) + ";" + *text;
  embed::EmbedSource source = std::string_view(*text);
  if (kind == MimeKind::Svg) source = std::make_shared<const std::vector<std::uint8_t>>(text->begin(), text->end());
  auto registered = embed::register_embedded(session.files(), std::move(key), source, mime);
  if (!registered) return false;
  // A drawing's links to other files are not followed; it is placed without
  // their pictures, which the notebook is told once.
  if (kind == MimeKind::Svg) {
    const std::optional<image::info::SvgInfo> svg =
        image::info::svg_info({reinterpret_cast<const std::uint8_t*>(text->data()), text->size()});
    std::vector<core::Warning>& warnings = session.warnings();
    const bool told = std::any_of(warnings.begin(), warnings.end(), [](const core::Warning& warning) {
      return std::holds_alternative<core::Warning::SvgExternalRefs>(warning.kind());
    });
    if (svg && svg->external_refs && !told) warnings.emplace_back(core::Warning::SvgExternalRefs{session.source_name()});
  }

  std::vector<svo::Arg> args;
  args.push_back({"", svo::Val::str(registered->path)});
  if (options.pdf_ua) args.push_back({"alt", svo::Val::str(core::i18n::t(lang, "pdf.image.alt"))});
  std::optional<picture::Px> natural;
  if (registered->size) natural = picture::Px{registered->size->width, registered->size->height};
  if (const std::optional<picture::Px> px = picture::display_px(metadata, mime, natural)) {
    args.push_back({"px", svo::Val::array({svo::Val::raw(std::to_string(px->first)),
                                           svo::Val::raw(std::to_string(px->second))})});
  }
  svo::SvoBuf content;
  content.call_void(svo::templates::kPvrImage, args);
  rich(prompt, std::move(content), body);
  wrote = true;
  return true;
}

}  // namespace pilvar::emit::formats::notebook
