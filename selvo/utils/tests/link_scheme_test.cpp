// The rule for links of converted documents, as a table of targets.

#include <gtest/gtest.h>

#include <string>

#include "selvo/utils/link_scheme.hpp"

namespace selvo::utils {
namespace link_scheme_test {

// Checks three things about link targets: which kind a target is sorted into, whether a text
// counts as a web address, and how a refused target is worded for the user. The first two run over
// tables of rows, so a new rule is pinned by adding a row. The tests share no state and can run in
// any order.
TEST(LinkScheme, Classifies) {
  using K = LinkTargetKind;
  struct Case {
    std::string target;
    K kind;
  };
  const Case cases[] = {
      {"http://example.org", K::Web},
      {"HTTPS://example.org/a?b#c", K::Web},
      {"mailto:someone@example.org", K::Contact},
      {"Tel:+123", K::Contact},
      {"#section-2", K::Internal},
      {"#", K::Refused},
      {"javascript:alert(1)", K::Refused},
      {"JavaScript:alert(1)", K::Refused},
      {"file:///etc/passwd", K::Refused},
      {"data:text/html,hi", K::Refused},
      {"vbscript:x", K::Refused},
      {"ftp://example.org", K::Refused},
      {"chapter2.html", K::Refused},
      {"../notes.md#x", K::Refused},
      {"//example.org", K::Refused},
      {"https:", K::Refused},
      {":http://x", K::Refused},
      {"ht tp://x", K::Refused},
      {"http://exa mple.org", K::Refused},
      {"http://example.org/\x01", K::Refused},
      {"http://example.org/\x7f", K::Refused},
      {"", K::Refused},
      {"http://example.org/" + std::string(kMaxLinkTargetLength - 19, 'a'), K::Web},
      {"http://example.org/" + std::string(kMaxLinkTargetLength - 18, 'a'), K::Refused},
      {"http://例え.jp", K::Web},
      {"http://a.org/a\u00a0b", K::Refused},
      {"http://a.org/a\u0085b", K::Refused},
      {"http://a.org/a\u2028b", K::Refused},
      {"http://a.org/a\u3000b", K::Refused},
      {"http://a.org/\xff", K::Refused},
      {"\u00a0https://a.org", K::Refused},
  };
  for (const Case& c : cases) EXPECT_EQ(classify_link_target(c.target), c.kind) << c.target;
}

TEST(LinkScheme, WebAddressesAreWrittenOutInFull) {
  struct Case {
    std::string text;
    bool web;
  };
  const Case cases[] = {
      {"http://example.org/", true},
      {"HtTpS://example.org/a?b", true},
      {"http:/x", false},
      {"http:x", false},
      {"mailto:a@b.org", false},
      {"ftp://example.org/", false},
      {"https://a.org/a b", false},
      {"https://a.org/a\u0085b", false},
      {"https://" + std::string(kMaxLinkTargetLength - 8, 'a'), true},
      {"https://" + std::string(kMaxLinkTargetLength - 7, 'a'), false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_web_address(c.text), c.web) << c.text.substr(0, 40);
}

TEST(LinkScheme, MessageShowsAShortTarget) {
  EXPECT_EQ(refused_link_message("javascript:x"),
            "link to \"javascript:x\" is shown as plain text: only http, https, mailto and tel links and "
            "links within the document are kept");
  // A long target is cut before a character of several bytes, never inside it.
  const std::string long_target = std::string(79, 'a') + "é" + std::string(100, 'b');
  // The two bytes of "é" are the 80th and 81st, so a cut after 80 bytes would split it.
  const std::string message = refused_link_message(long_target);
  EXPECT_NE(message.find("\"" + std::string(79, 'a') + "...\""), std::string::npos) << message;
  // Bytes that are not UTF-8 never reach a message.
  EXPECT_EQ(shown_link_target("a\xff" "b"), "a\uFFFD" "b");
}

}  // namespace link_scheme_test
}  // namespace selvo::utils
