#pragma once
// The page's files as the build stores them (tools/embed_page.mjs writes the
// table): each a Brotli stream in read-only data under its key.

#include <span>
#include <string_view>

namespace pilvar::desktop::page {

struct StoredFile {
  std::string_view key;  // "/" and the file's path in the page's build
  const unsigned char* start;
  const unsigned char* end;
};

std::span<const StoredFile> stored_files();

// The policy hash of the page's script: "'sha256-" and the Base64 of the
// SHA-256 of its plain bytes, then "'".
std::span<const std::string_view> script_hashes();

}  // namespace pilvar::desktop::page
