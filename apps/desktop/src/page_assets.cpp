/*
 * Serves the page's files from an in-memory table of Brotli streams. `find` turns a request path
 * into candidate keys, and `lookup` decompresses the first one that is stored, afresh on each
 * request. HTML also passes through `complete_policy`, which writes new nonces into the document
 * and the same ones into its content security policy, so the two must be sent together.
 */
#include "pilvar/desktop/page_assets.hpp"

#include <brotli/decode.h>

#include <algorithm>
#include <memory>
#include <random>

#include "page_table.hpp"
#include "pilvar/emit/formats/epub/paths.hpp"

namespace pilvar::desktop::page {
namespace {

// No script-src: scripts fall under default-src until `complete_policy`
// adds one with the page script's hash. The host forms serve platforms whose
// web view cannot register a custom scheme.
constexpr std::string_view kBasePolicy =
    "default-src 'self'; "
    "connect-src ipc: http://ipc.localhost; "
    "img-src 'self' data: pilvar: http://pilvar.localhost; "
    "style-src 'self' 'unsafe-inline'";

// The largest plain file the table may hold; a stream that says more is
// broken, never a reason to fill memory.
constexpr std::size_t kMaxPlainBytes = 64u << 20;

// Returns the plain file only if the stream ends properly and uses up its input; bytes left over
// after the end count as a failure too.
std::optional<std::string> decompress(const unsigned char* start, const unsigned char* end) {
  std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> state(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), &BrotliDecoderDestroyInstance);
  if (!state) return std::nullopt;
  std::string out;
  std::size_t available_in = static_cast<std::size_t>(end - start);
  const std::uint8_t* next_in = start;
  for (;;) {
    char buffer[1 << 16];
    std::size_t available_out = sizeof buffer;
    auto* next_out = reinterpret_cast<std::uint8_t*>(buffer);
    const BrotliDecoderResult result =
        BrotliDecoderDecompressStream(state.get(), &available_in, &next_in, &available_out, &next_out, nullptr);
    // `available_out` is the room left in the buffer: with 65,436 of 65,536 bytes still free, 100
    // are appended.
    out.append(buffer, sizeof buffer - available_out);
    // Checked after each chunk, so the text never outgrows the limit by more than one buffer.
    if (out.size() > kMaxPlainBytes) return std::nullopt;
    if (result == BROTLI_DECODER_RESULT_SUCCESS) return available_in == 0 ? std::optional(std::move(out)) : std::nullopt;
    // The whole input was given at the start, so only a full output buffer is a reason to go round
    // again.
    if (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) continue;
    return std::nullopt;  // an error, or a stream cut short
  }
}

bool ends_with(std::string_view text, std::string_view tail) {
  return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

std::uint64_t os_entropy() {
  std::random_device device;  // the operating system's entropy source
  // Two 32-bit draws, one for the upper half and one for the lower.
  return (static_cast<std::uint64_t>(device()) << 32) ^ device();
}

struct Directive {
  std::string name;
  std::vector<std::string> sources;
};

// Splits at semicolons, then at spaces: "img-src 'self' data:" becomes the name `img-src` with two
// sources. Empty parts, such as the one after a trailing semicolon, are dropped.
std::vector<Directive> split_policy(std::string_view policy) {
  std::vector<Directive> out;
  while (!policy.empty()) {
    const auto semicolon = policy.find(';');
    std::string_view part = policy.substr(0, semicolon);
    policy = semicolon == std::string_view::npos ? std::string_view() : policy.substr(semicolon + 1);
    Directive directive;
    while (!part.empty()) {
      const auto start = part.find_first_not_of(' ');
      if (start == std::string_view::npos) break;
      part.remove_prefix(start);
      const auto stop = part.find(' ');
      const std::string word(part.substr(0, stop));
      part = stop == std::string_view::npos ? std::string_view() : part.substr(stop);
      if (directive.name.empty())
        directive.name = word;
      else
        directive.sources.push_back(word);
    }
    if (!directive.name.empty()) out.push_back(std::move(directive));
  }
  return out;
}

// Replaces each `placeholder` of `document` by a fresh number, in order.
std::vector<std::string> fill_nonces(std::string& document, std::string_view placeholder,
                                     const std::function<std::uint64_t()>& entropy) {
  std::vector<std::string> nonces;
  // The search goes on behind the number just written, so inserted text is not scanned again. The
  // step runs after the body, so `nonces.back()` exists.
  for (auto at = document.find(placeholder); at != std::string::npos;
       at = document.find(placeholder, at + nonces.back().size())) {
    nonces.push_back(std::to_string(entropy()));
    document.replace(at, placeholder.size(), nonces.back());
  }
  return nonces;
}

void add_sources(std::vector<Directive>& policy, std::string_view name, const std::vector<std::string>& nonces,
                 std::span<const std::string_view> hashes) {
  // With nothing to add, the directive must not be created: a missing script-src leaves scripts
  // under default-src.
  if (nonces.empty() && hashes.empty()) return;
  auto directive = std::find_if(policy.begin(), policy.end(), [&](const Directive& d) { return d.name == name; });
  if (directive == policy.end()) directive = policy.insert(policy.end(), Directive{std::string(name), {}});
  auto& sources = directive->sources;
  // A directive of its own replaces default-src for its kind instead of extending it, so 'self'
  // has to be repeated or the page's own files would be blocked.
  if (std::find(sources.begin(), sources.end(), "'self'") == sources.end()) sources.emplace_back("'self'");
  for (const auto& nonce : nonces) sources.push_back("'nonce-" + nonce + "'");
  for (const auto hash : hashes) sources.emplace_back(hash);
}

}  // namespace

std::string_view content_security_policy() { return kBasePolicy; }

std::span<const std::string_view> policy_hashes() { return script_hashes(); }

// Keys must match exactly, leading slash included. A stream that fails to decompress looks the
// same as a missing file, so `find` moves on to its next candidate.
std::optional<std::string> lookup(std::string_view key) {
  for (const auto& file : stored_files())
    if (file.key == key) return decompress(file.start, file.end);
  return std::nullopt;
}

// Goes by the ending alone and is case-sensitive; unknown endings count as plain bytes.
std::string_view mime_for(std::string_view key) {
  static constexpr std::pair<std::string_view, std::string_view> kTypes[] = {
      {".html", "text/html"},      {".js", "text/javascript"}, {".css", "text/css"},
      {".svg", "image/svg+xml"},   {".png", "image/png"},      {".json", "application/json"},
      {".woff2", "font/woff2"},    {".ico", "image/x-icon"},
  };
  for (const auto& [extension, type] : kTypes)
    if (ends_with(key, extension)) return type;
  return "application/octet-stream";
}

// Each placeholder gets its own number, and the policy lists them all. If two script placeholders
// become 7 and 9, the base policy gains "script-src 'self' 'nonce-7' 'nonce-9'" followed by the
// hashes, while the document carries 7 and 9 in the same order.
Completed complete_policy(std::string_view policy, std::string_view document,
                          std::span<const std::string_view> script_hashes,
                          const std::function<std::uint64_t()>& entropy) {
  Completed out{std::string(document), {}};
  auto directives = split_policy(policy);
  const auto script_nonces = fill_nonces(out.document, kScriptNoncePlaceholder, entropy);
  const auto style_nonces = fill_nonces(out.document, kStyleNoncePlaceholder, entropy);
  add_sources(directives, "script-src", script_nonces, script_hashes);
  add_sources(directives, "style-src", style_nonces, {});
  for (const auto& directive : directives) {
    if (!out.policy.empty()) out.policy += "; ";
    out.policy += directive.name;
    for (const auto& source : directive.sources) out.policy += ' ' + source;
  }
  return out;
}

// The request "/about/" is reduced to "/about" and tried as that, then as "/about.html",
// "/about/index.html" and "/index.html". An unknown path thus gets the start page, and the result
// is empty only if that can't be read either.
std::optional<Asset> find(std::string_view raw_path) {
  // The same decoding as a book's links: "%" and two hex digits become the byte.
  const std::string decoded = pilvar::emit::formats::epub::paths::percent_decode(raw_path);
  std::string_view path = decoded;
  while (!path.empty() && path.front() == '/') path.remove_prefix(1);
  if (!path.empty() && path.back() == '/') path.remove_suffix(1);
  if (path.empty()) path = "index.html";
  const std::string key = "/" + std::string(path);
  for (const std::string& candidate : {key, key + ".html", key + "/index.html", std::string("/index.html")}) {
    auto body = lookup(candidate);
    if (!body) continue;
    Asset asset{mime_for(candidate), std::move(*body), {}};
    // Tests the candidate rather than the requested key, since "/about" may have been found as
    // "/about.html".
    if (ends_with(candidate, ".html")) {
      auto completed = complete_policy(kBasePolicy, asset.body, script_hashes(), os_entropy);
      asset.body = std::move(completed.document);
      asset.policy = std::move(completed.policy);
    }
    return asset;
  }
  return std::nullopt;
}

}  // namespace pilvar::desktop::page
