#pragma once
// The page's files, built into the executable so that the installed program
// needs nothing beside it. The shell serves them through its page scheme.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace pilvar::desktop::page {

struct Asset {
  std::string_view mime;
  std::string body;
  // For an HTML file: the content-security policy of this one response,
  // completed with a fresh nonce for each placeholder of `body` and with the
  // page script's hash; the shell sends it as the Content-Security-Policy
  // header. Empty for every other file, which is sent without one.
  std::string policy;
};

// The file at a URL path of the page (without query), percent-decoded here:
// a trailing "/" is dropped and "" names "index.html"; a path that names no
// file tries the path with ".html", then with "/index.html", and last
// "/index.html" itself. None only when the table is broken.
std::optional<Asset> find(std::string_view path);

// The base content-security policy that every HTML file of the page is
// served under, before `find` completes it for the response.
std::string_view content_security_policy();

// The plain bytes of the stored file with exactly this key ("/index.html"),
// decompressed afresh; none for an unknown key or a stream that fails to
// decompress.
std::optional<std::string> lookup(std::string_view key);

// The policy hashes added to every HTML file: the page script's.
std::span<const std::string_view> policy_hashes();

// The placeholders a document carries where the shell puts a fresh nonce.
inline constexpr std::string_view kScriptNoncePlaceholder = "__PILVAR_SCRIPT_NONCE__";
inline constexpr std::string_view kStyleNoncePlaceholder = "__PILVAR_STYLE_NONCE__";

struct Completed {
  std::string document;
  std::string policy;
};

// Completes `policy` for one response of `document`: each nonce placeholder
// is replaced by a number from `entropy`, and script-src and style-src get
// 'self' (when they lack it), the nonces in document order, then the hashes.
// A directive without nonce or hash stays as it is.
Completed complete_policy(std::string_view policy, std::string_view document,
                          std::span<const std::string_view> script_hashes,
                          const std::function<std::uint64_t()>& entropy);

// The media type the shell sends for a key, by its extension.
std::string_view mime_for(std::string_view key);

}  // namespace pilvar::desktop::page
