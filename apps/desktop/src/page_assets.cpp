#include "pilvar/desktop/page_assets.hpp"

namespace pilvar::desktop::page {

// A page that says the program started, until the real page is built in.
std::optional<Asset> find(std::string_view path) {
  if (path.empty() || path == "/" || path == "/index.html")
    return Asset{"text/html",
                 "<!doctype html><html lang=\"en\"><head><meta charset=\"utf-8\"><title>Pilvar</title></head>"
                 "<body><main id=\"root\"><h1>Pilvar</h1></main></body></html>"};
  return std::nullopt;
}

std::string_view content_security_policy() {
  return "default-src 'self'; script-src 'self'; style-src 'self'; img-src 'self' pilvar:; "
         "connect-src 'self'; object-src 'none'; base-uri 'none'; frame-ancestors 'none'";
}

}  // namespace pilvar::desktop::page
