/*
 * Answers requests for preview pictures of a job's pages with PNG bytes or an empty answer that
 * has only a status. handle moves each request to the app's pool, where serve checks the state,
 * parses the address and asks the job manager for the page. The status tells the cases apart: 503
 * before the state exists, 400 for an address that parse refuses, 500 for a failed raster or lack
 * of memory, and 404 for the other errors.
 */
#include "pilvar/desktop/preview_protocol.hpp"

#include <uriparser/Uri.h>

#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "pilvar/desktop/state.hpp"
#include "pilvar/engine/logging.hpp"

namespace pilvar::desktop::preview_protocol {

namespace {

// Decimal digits after at most one '+', within 32 bits.
std::optional<std::uint32_t> read_u32(std::string_view text) {
  // One '+' is dropped, so "+7" reads as 7, while "+", "++7" and "-7" give nothing.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    // Checked after each digit: the value is below 2^32 before the next multiplication by ten, so
    // the 64-bit sum can't wrap however long the text is.
    if (value > 0xFFFF'FFFFull) return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

std::string_view text_of(const UriTextRangeA& range) {
  if (!range.first || !range.afterLast) return {};
  return {range.first, static_cast<std::size_t>(range.afterLast - range.first)};
}

// The path's pieces after its leading '/' and the query, if the URL has one.
struct Parts {
  std::vector<std::string> pieces;
  std::optional<std::string> query;
};

std::optional<Parts> split(std::string_view uri_text) {
  // The parser wants a terminated string, and the ranges in uri point into this copy. It has to
  // live until the pieces are copied into parts.
  const std::string owned(uri_text);
  UriUriA uri;
  const char* error_at = nullptr;
  if (uriParseSingleUriA(&uri, owned.c_str(), &error_at) != URI_SUCCESS) return std::nullopt;
  std::optional<Parts> parts;
  // A path that begins with '/' is one below a host, or an absolute one.
  const bool rooted = uri.hostText.first != nullptr || uri.absolutePath;
  if (rooted && uri.pathHead) {
    parts.emplace();
    for (const UriPathSegmentA* segment = uri.pathHead; segment; segment = segment->next)
      parts->pieces.emplace_back(text_of(segment->text));
    if (uri.query.first) parts->query = std::string(text_of(uri.query));
  }
  // Reached with or without parts, so that the segment list is freed for a rooted and an unrooted
  // address alike.
  uriFreeUriMembersA(&uri);
  return parts;
}

}  // namespace

std::optional<Request> parse(std::string_view uri) {
  auto parts = split(uri);
  // The path is job, document, revision and page: "/3/0/2/5.png?w=800" gives the pieces "3", "0",
  // "2" and "5.png".
  if (!parts || parts->pieces.size() != 4) return std::nullopt;
  Request request;
  auto job = read_u32(parts->pieces[0]);
  auto doc = read_u32(parts->pieces[1]);
  auto rev = read_u32(parts->pieces[2]);
  if (!job || !doc || !rev) return std::nullopt;
  std::string_view last = parts->pieces[3];
  if (!last.ends_with(".png")) return std::nullopt;
  last.remove_suffix(4);
  auto page = read_u32(last);
  if (!page || !parts->query) return std::nullopt;
  std::optional<std::string_view> width_text;
  std::string_view query = *parts->query;
  // The first piece that starts with "w=" decides, even if its value turns out to be unusable. In
  // "a=1&w=640&w=9" the second round finds 640 and the loop ends there.
  for (;;) {
    const auto amp = query.find('&');
    const std::string_view piece = query.substr(0, amp);
    if (piece.starts_with("w=")) {
      width_text = piece.substr(2);
      break;
    }
    if (amp == std::string_view::npos) break;
    query.remove_prefix(amp + 1);
  }
  if (!width_text) return std::nullopt;
  auto width = read_u32(*width_text);
  if (!width || *width < 1 || *width > kMaxWidth) return std::nullopt;
  request.job = *job;
  request.doc = *doc;
  request.rev = *rev;
  request.page = *page;
  request.width = *width;
  return request;
}

shell::SchemeAnswer empty(std::uint16_t status) {
  shell::SchemeAnswer answer;
  answer.status = status;
  answer.headers = {{"cache-control", "no-store"}};
  return answer;
}

void handle(App& app, shell::SchemeRequest request, shell::Responder<shell::SchemeAnswer> responder) {
  // The shared pointer keeps the responder alive in the queued task after this function has
  // returned.
  auto shared = std::make_shared<shell::Responder<shell::SchemeAnswer>>(std::move(responder));
  app.pool().spawn([&app, uri = std::move(request.uri), shared] { serve(app, uri, *shared); });
}

void serve(App& app, std::string_view uri, shell::Responder<shell::SchemeAnswer>& responder) {
  auto state = app.state();
  if (!state) {
    responder.respond(empty(503));
    return;
  }
  auto request = parse(uri);
  if (!request) {
    responder.respond(empty(400));
    return;
  }
  auto png = state->jobs->page_png(request->job, request->doc, request->rev, request->page, request->width);
  if (png) {
    try {
      shell::SchemeAnswer answer = empty(200);
      answer.mime = "image/png";
      answer.headers = {{"content-type", "image/png"}, {"cache-control", "no-store"}};
      answer.body.assign((*png)->begin(), (*png)->end());
      responder.respond(std::move(answer));
    } catch (const std::bad_alloc&) {
      responder.respond(empty(500));
    }
    return;
  }
  if (const auto* raster = std::get_if<render::preview::Raster>(&png.error())) {
    // Pages count from 0 in the address and from 1 in the log. Widening first keeps the highest
    // page, 4294967295, from becoming 0 when one is added.
    engine::logging::warn(kLogTarget, "preview: page " + std::to_string(std::uint64_t{request->page} + 1) +
                                          " failed: " + raster->error.message);
    responder.respond(empty(500));
    return;
  }
  responder.respond(empty(404));
}

}  // namespace pilvar::desktop::preview_protocol
