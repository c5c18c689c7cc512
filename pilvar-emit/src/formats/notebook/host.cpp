/*
 * Turns a picture given as a data URI in HTML output into one of the session's files and returns
 * its path.
 */
#include "formats/notebook/host.hpp"

#include <string>

#include "pilvar/emit/formats/embed.hpp"

namespace pilvar::emit::formats::notebook::host {

std::optional<html::ImageRef> SessionHost::image(std::string_view src) {
  // The first comma ends a data URI's header; a source without one gives no picture.
  const std::size_t comma = src.find(',');
  if (comma == std::string_view::npos) return std::nullopt;
  auto registered = embed::register_embedded(session_.files(), "html:" + std::string(src),
                                             embed::EmbedSource{src.substr(comma + 1)}, std::nullopt);
  if (!registered) return std::nullopt;
  html::ImageRef ref{std::move(registered->path), std::nullopt};
  if (registered->size) ref.px = std::pair(registered->size->width, registered->size->height);
  return ref;
}

}  // namespace pilvar::emit::formats::notebook::host
