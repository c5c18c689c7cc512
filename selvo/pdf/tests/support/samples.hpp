#pragma once
// Test documents built by hand: fonts from the embedded set and the
// system, text runs shaped with HarfBuzz, pages of frames; and the external
// checks every written PDF goes through.

#include <hb.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <unistd.h>

#include "selvo/kit/embedded_fonts.hpp"
#include "selvo/layout/paged_document.hpp"
#include "selvo/library/layout/payload.hpp"
#include "selvo/library/text/font.hpp"
#include "selvo/library/text/instance.hpp"
#include "selvo/library/text/item.hpp"

namespace selvo::pdf::testing {

using namespace selvo::library;

// The lines of a dump or a content stream, without their line ends (none
// after a last line end).
inline std::vector<std::string> split_lines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    lines.emplace_back(text.substr(at, end - at));
    at = end + 1;
  }
  return lines;
}

// An embedded font by its file name, such as "SourceSans3-Regular.ttf".
inline Font embedded_font(std::string_view file) {
  for (const kit::EmbeddedFont& font : kit::embedded_fonts()) {
    if (font.name == file) {
      if (auto made = Font::make(Bytes::from_static(font.data), 0)) return *made;
    }
  }
  std::abort();
}

// A font file of the system (installed by scripts/setup.sh).
inline Font system_font(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (auto made = Font::make(Bytes(std::move(bytes)), 0)) return *made;
  std::abort();
}

// The face without its outlines: every table but `glyf` and `loca`.
inline Font without_outlines(const Font& font) {
  hb_face_t* builder = hb_face_builder_create();
  std::vector<hb_tag_t> tags(64);
  unsigned count = static_cast<unsigned>(tags.size());
  hb_face_get_table_tags(font.face(), 0, &count, tags.data());
  for (unsigned i = 0; i < count; ++i) {
    if (tags[i] == HB_TAG('g', 'l', 'y', 'f') || tags[i] == HB_TAG('l', 'o', 'c', 'a')) continue;
    hb_blob_t* table = hb_face_reference_table(font.face(), tags[i]);
    hb_face_builder_add_table(builder, tags[i], table);
    hb_blob_destroy(table);
  }
  hb_blob_t* blob = hb_face_reference_blob(builder);
  unsigned length = 0;
  const char* data = hb_blob_get_data(blob, &length);
  std::vector<std::uint8_t> bytes(data, data + length);
  hb_blob_destroy(blob);
  hb_face_destroy(builder);
  return *Font::make(Bytes(std::move(bytes)), 0);
}

// The run shaped as HarfBuzz shapes it, glyphs in drawing order, each with
// the byte range of its cluster.
inline TextItem shape_run(const FontInstance& font, std::string_view text, double size_pt,
                          Paint fill = ProcessColor::luma(0)) {
  hb_buffer_t* buffer = hb_buffer_create();
  hb_buffer_add_utf8(buffer, text.data(), static_cast<int>(text.size()), 0, static_cast<int>(text.size()));
  hb_buffer_guess_segment_properties(buffer);
  hb_shape(font.face(), buffer, nullptr, 0);
  unsigned count = 0;
  hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer, &count);
  hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer, &count);
  std::set<std::uint32_t> clusters;
  for (unsigned i = 0; i < count; ++i) clusters.insert(infos[i].cluster);
  const double upem = hb_face_get_upem(hb_font_get_face(font.face()));
  TextItem item{font, Abs::pt(size_pt), std::move(fill), std::nullopt, Lang::english(), std::nullopt,
                Str(text), {}};
  for (unsigned i = 0; i < count; ++i) {
    auto next = clusters.upper_bound(infos[i].cluster);
    const std::uint32_t end = next == clusters.end() ? static_cast<std::uint32_t>(text.size()) : *next;
    Glyph glyph;
    glyph.id = static_cast<std::uint16_t>(infos[i].codepoint);
    glyph.x_advance = Em(positions[i].x_advance / upem);
    glyph.x_offset = Em(positions[i].x_offset / upem);
    glyph.y_offset = Em(positions[i].y_offset / upem);
    glyph.range = {infos[i].cluster, end};
    item.glyphs.push_back(glyph);
  }
  hb_buffer_destroy(buffer);
  return item;
}

// An A5-sized page holding the items at the given positions.
inline selvo::layout::Page page_of(std::vector<std::pair<Point, FrameItem>> items,
                            Size size = Size{Abs::pt(420), Abs::pt(595)}) {
  selvo::layout::Page page{Frame::hard(size), {}, std::nullopt, 1, std::nullopt};
  for (auto& [position, item] : items) page.frame.push(position, std::move(item));
  return page;
}

struct ToolResult {
  int status = -1;
  std::string output;
};

// Writes the bytes to a scratch file and runs the command on it.
inline ToolResult run_on_pdf(const std::vector<std::uint8_t>& bytes, const std::string& command) {
  char path[] = "/tmp/selvo-pdf-test-XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) return {};
  const auto written = ::write(fd, bytes.data(), bytes.size());
  ::close(fd);
  if (written != static_cast<ssize_t>(bytes.size())) return {};
  ToolResult result;
  FILE* pipe = popen((command + " " + path + " 2>&1").c_str(), "r");
  if (pipe != nullptr) {
    char chunk[4096];
    std::size_t n = 0;
    while ((n = fread(chunk, 1, sizeof chunk, pipe)) > 0) result.output.append(chunk, n);
    result.status = pclose(pipe);
  }
  std::remove(path);
  return result;
}

inline ToolResult qpdf_check(const std::vector<std::uint8_t>& bytes) { return run_on_pdf(bytes, "qpdf --check"); }

inline std::string pdftotext(const std::vector<std::uint8_t>& bytes) {
  return run_on_pdf(bytes, "sh -c 'pdftotext -q \"$0\" -'").output;
}

inline std::string as_text(const std::vector<std::uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

}  // namespace selvo::pdf::testing
