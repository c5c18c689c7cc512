#pragma once
// The `pilvar` scheme: the page's preview images, one PNG per page of a
// job's rendered revision. Requests are answered on the blocking pool,
// never on the thread that serves the web view, and exactly once.

#include <cstdint>
#include <optional>
#include <string_view>

#include "pilvar/desktop/shell.hpp"

namespace pilvar::desktop {

class App;

namespace preview_protocol {

inline constexpr std::string_view kScheme = "pilvar";
inline constexpr std::string_view kLogTarget = "pilvar_desktop_lib::preview_protocol";
inline constexpr std::uint32_t kMaxWidth = 10000;

// A request as its URL names it: /job/doc/rev/page.png?w=width.
struct Request {
  std::uint32_t job = 0;
  std::uint32_t doc = 0;
  std::uint32_t rev = 0;
  std::uint32_t page = 0;
  std::uint32_t width = 0;
  bool operator==(const Request&) const = default;
};

// None when the URL breaks any rule of the request grammar.
std::optional<Request> parse(std::string_view uri);

// An empty answer with the status and "cache-control: no-store".
shell::SchemeAnswer empty(std::uint16_t status);

// Schedules `serve` on the blocking pool and returns at once.
void handle(App& app, shell::SchemeRequest request, shell::Responder<shell::SchemeAnswer> responder);
// The task: 200 with the PNG, 400 for a bad URL, 404 for no such page or
// revision, 500 when rasterising failed, 503 before the state exists.
void serve(App& app, std::string_view uri, shell::Responder<shell::SchemeAnswer>& responder);

}  // namespace preview_protocol
}  // namespace pilvar::desktop
