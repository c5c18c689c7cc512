/*
 * Checks how the page's files are served and how the entry document's content security policy is
 * completed. find() answers a request path and falls back to the entry document, while lookup()
 * returns a stored file by its exact key. For the entry document, complete_policy puts fresh
 * nonces in place of the placeholders and adds the same nonces and the script hashes to the
 * policy, so document and policy have to be used as a pair.
 */
#include "pilvar/desktop/page_assets.hpp"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <utility>
#include <vector>

namespace page_assets_test {

using pilvar::desktop::page::complete_policy;
using pilvar::desktop::page::content_security_policy;
using pilvar::desktop::page::find;
using pilvar::desktop::page::lookup;
using pilvar::desktop::page::policy_hashes;

// The directive of a policy by name, with its sources; empty when absent.
std::string directive(const std::string& policy, const std::string& name) {
  // Walks the parts between "; " separators. For the last part end is the size of the policy, so
  // at becomes size + 2 and the loop stops.
  std::size_t at = 0;
  while (at < policy.size()) {
    auto end = policy.find("; ", at);
    if (end == std::string::npos) end = policy.size();
    const auto part = policy.substr(at, end - at);
    // The space after the name keeps "style-src" from matching a longer name such as
    // "style-src-elem". The returned text includes the directive's name.
    if (part.rfind(name + " ", 0) == 0) return part;
    at = end + 2;
  }
  return {};
}

std::string style_nonce(const std::string& document) {
  std::smatch match;
  EXPECT_TRUE(std::regex_search(document, match, std::regex("<style nonce=\"([0-9]+)\">")));
  // Group 1 exists only after a match. Without one the test has already failed above and gets an
  // empty string.
  return match.size() > 1 ? match[1].str() : std::string();
}

TEST(PageAssets, EntryDocumentGetsAFreshStyleNonceEachTime) {
  const auto first = find("/index.html");
  const auto second = find("/index.html");
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->mime, "text/html");
  const auto one = style_nonce(first->body);
  const auto two = style_nonce(second->body);
  EXPECT_NE(one, two);
  // The nonce in the header has to be the one in the body it came with, or a browser would refuse
  // the style element. Comparing each answer with its own nonce shows that the two are not mixed
  // up.
  EXPECT_EQ(directive(first->policy, "style-src"), "style-src 'self' 'unsafe-inline' 'nonce-" + one + "'");
  EXPECT_EQ(directive(second->policy, "style-src"), "style-src 'self' 'unsafe-inline' 'nonce-" + two + "'");
}

TEST(PageAssets, EntryDocumentGetsScriptSourcesTheBaseHasNot) {
  // The base policy names no script source at all; the directive is made when the entry document
  // is served.
  EXPECT_EQ(directive(std::string(content_security_policy()), "script-src"), "");
  const auto entry = find("/index.html");
  ASSERT_TRUE(entry);
  ASSERT_EQ(policy_hashes().size(), 1u);
  const std::string hash(policy_hashes()[0]);
  // A SHA-256 digest has 32 bytes, which base64 writes as 43 characters and one "=".
  EXPECT_TRUE(std::regex_match(hash, std::regex("'sha256-[A-Za-z0-9+/]{43}='")));
  // 2 quotes, 7 for "sha256-", 43 characters and the "=" make 53.
  EXPECT_EQ(hash.size(), 53u);
  EXPECT_EQ(directive(entry->policy, "script-src"), "script-src 'self' " + hash);
  for (const char* kept : {"default-src 'self'", "connect-src ipc: http://ipc.localhost",
                           "img-src 'self' data: pilvar: http://pilvar.localhost"})
    EXPECT_NE(entry->policy.find(kept), std::string::npos) << kept;
  // A placeholder left in the body would mean a nonce that the policy doesn't list.
  EXPECT_EQ(entry->body.find("__PILVAR_"), std::string::npos);
}

TEST(PageAssets, EntryDocumentBrandStyleHoldsOnlyTheTwoBackgrounds) {
  const auto entry = find("/");
  ASSERT_TRUE(entry);
  std::smatch match;
  // [^<]* can't run past the next tag, so the group holds the content of this one style element.
  ASSERT_TRUE(std::regex_search(entry->body, match, std::regex("<style nonce=\"[0-9]+\">([^<]*)</style>")));
  EXPECT_EQ(match[1].str(),
            "html { background: #fffdf7; } @media (prefers-color-scheme: dark) { html { background: #2a1912; } }");
}

TEST(PageAssets, PathsThatNameNoFileServeTheEntryDocument) {
  // There is no "not found" here: even a missing .js path is answered with the entry document and
  // its HTML type. The empty path, the percent-encoded one and the one with a trailing slash end
  // there too.
  for (const char* path : {"", "/", "/index.html", "/settings", "/no/such/file.js", "/%69ndex.html", "index.html/"}) {
    const auto asset = find(path);
    ASSERT_TRUE(asset) << path;
    EXPECT_EQ(asset->mime, "text/html") << path;
    // The MIME type alone would fit some other HTML file; the root element identifies the entry
    // document.
    EXPECT_NE(asset->body.find("<div id=\"root\"></div>"), std::string::npos) << path;
  }
}

TEST(PageAssets, ScriptStyleAndImagesComeWithoutPolicy) {
  // The asset names are read from the stored entry document, so the test doesn't depend on the
  // part that follows "index-".
  const auto entry = lookup("/index.html");
  ASSERT_TRUE(entry);
  std::smatch match;
  for (const auto& [pattern, mime] : {std::pair{"src=\"(/assets/index-[^\"]+\\.js)\"", "text/javascript"},
                                      std::pair{"href=\"(/assets/index-[^\"]+\\.css)\"", "text/css"}}) {
    // ASSERT, because match[1] below means nothing without a match.
    ASSERT_TRUE(std::regex_search(*entry, match, std::regex(pattern))) << pattern;
    const auto asset = find(match[1].str());
    ASSERT_TRUE(asset) << match[1];
    EXPECT_EQ(asset->mime, mime);
    EXPECT_TRUE(asset->policy.empty());
    EXPECT_FALSE(asset->body.empty());
  }
  // lookup() has no fallback: a folder is not a file, and a path that find() would answer with the
  // entry document gives nothing here.
  EXPECT_FALSE(lookup("/assets"));
  EXPECT_FALSE(lookup("index.html"));  // keys are exact, with their "/"
}

TEST(PageAssets, PolicyCompletion) {
  struct Case {
    const char* name;
    const char* policy;
    const char* document;
    std::vector<std::string_view> hashes;
    const char* document_after;
    const char* policy_after;
  };
  // In the second case the two placeholders become 1 and 2, and the existing directive "script-src
  // 'self' x:" keeps its sources and gains 'nonce-1' 'nonce-2' 'sha256-h' after them. In the third
  // there is no style-src, so one is appended, starting with 'self'.
  const std::vector<Case> cases = {
      {"nothing to add keeps the policy", "default-src 'self'; style-src 'self'", "<p>", {}, "<p>",
       "default-src 'self'; style-src 'self'"},
      {"script nonces in document order, then hashes, 'self' once",
       "default-src 'self'; script-src 'self' x:",
       "<script nonce=\"__PILVAR_SCRIPT_NONCE__\"></script><script nonce=\"__PILVAR_SCRIPT_NONCE__\">",
       {"'sha256-h'"},
       "<script nonce=\"1\"></script><script nonce=\"2\">",
       "default-src 'self'; script-src 'self' x: 'nonce-1' 'nonce-2' 'sha256-h'"},
      {"style-src made when missing", "default-src 'self'", "<style nonce=\"__PILVAR_STYLE_NONCE__\">", {},
       "<style nonce=\"1\">", "default-src 'self'; style-src 'self' 'nonce-1'"},
  };
  for (const auto& c : cases) {
    // Starts again for each case, so the nonces are 1, 2 and so on and the expected text can be
    // written out.
    std::uint64_t next = 0;
    const auto done = complete_policy(c.policy, c.document, c.hashes, [&] { return ++next; });
    EXPECT_EQ(done.document, c.document_after) << c.name;
    EXPECT_EQ(done.policy, c.policy_after) << c.name;
  }
}

}  // namespace page_assets_test
