/*
 * Checks the scheme that serves preview pictures, from request address to PNG. An address names a
 * job, a document, a revision and a page, and asks for a width; parse() turns it into a request,
 * and handle() answers with a picture or an empty body and a status. The fixture renders a real
 * one-page document first, so that addresses can be filled in with numbers that exist or that just
 * miss.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "app_fixture.hpp"
#include "pilvar/desktop/preview_protocol.hpp"

namespace pilvar::desktop {
namespace preview_protocol_test {

class PreviewProtocol : public ::testing::Test, public testing::AppFixture {
 protected:
  void SetUp() override {
    const auto job = open_file_job("one.md", "# One page\n");
    // Waits for the render, because the revision and document numbers that the addresses need come
    // with this event.
    rendered_ = sink().wait_rendered(job.job);
  }

  // "{j}", "{d}", "{r}", "{r-1}" and "{r+1}" become the rendered job's numbers.
  std::string url(std::string path) const {
    // The closing brace is part of each key, so "{r}" doesn't match inside "{r-1}" or "{r+1}".
    const std::pair<std::string, std::string> fills[] = {
        {"{r-1}", std::to_string(rendered_.rev - 1)}, {"{r+1}", std::to_string(rendered_.rev + 1)},
        {"{j}", std::to_string(rendered_.job)},       {"{d}", std::to_string(rendered_.doc)},
        {"{r}", std::to_string(rendered_.rev)},
    };
    // Each search starts from the beginning again. It ends because the replacements are digits and
    // can't contain a placeholder.
    for (const auto& [from, to] : fills)
      for (auto at = path.find(from); at != std::string::npos; at = path.find(from)) path.replace(at, from.size(), to);
    return "pilvar://localhost" + path;
  }

  // Sends one request and returns its answer. The callback writes to local variables, so the
  // answer has to arrive before handle() returns; the count shows that it came, and came once.
  shell::SchemeAnswer ask(const std::string& uri) {
    std::optional<shell::SchemeAnswer> answer;
    int answers = 0;
    preview_protocol::handle(app(), {uri, "home"},
                             shell::Responder<shell::SchemeAnswer>(
                                 [&](shell::SchemeAnswer given) {
                                   ++answers;
                                   answer = std::move(given);
                                 },
                                 preview_protocol::empty(500)));
    EXPECT_EQ(answers, 1) << uri;
    return answer.value_or(shell::SchemeAnswer{});
  }

  pilvar::engine::RenderedEvent rendered_;
};

// Reads the width from the PNG header: 8 bytes of signature, 4 of chunk length and 4 of chunk type
// come before it, so it starts at byte 16, highest byte first. 00 00 03 20 is 3 * 256 + 32 = 800.
// Data shorter than 24 bytes, where the width and height end, gives 0.
std::uint32_t png_width(const std::string& png) {
  if (png.size() < 24) return 0;
  // Goes through unsigned char because a plain char may be signed, and a byte from 0x80 up would
  // then fill the higher bits with ones.
  const auto byte = [&](std::size_t at) { return static_cast<std::uint32_t>(static_cast<unsigned char>(png[at])); };
  return byte(16) << 24 | byte(17) << 16 | byte(18) << 8 | byte(19);
}

struct Case {
  const char* path;
  std::uint16_t status;
  std::uint32_t width = 0;  // of the PNG, for a 200
};

TEST_F(PreviewProtocol, RequestsAndTheirAnswers) {
  // Widths are rounded up to a step, 801 to 1200 and 1 to 400, with 2400 as the largest; 0 and
  // 10001 are out of range. The first w counts. A number may have one leading "+", but not "-",
  // "++" or percent-encoding, and 4294967296 is one more than 32 bits hold. Malformed addresses
  // get 400. Well-formed ones that name another revision, an unknown job or a page the document
  // lacks get 404; pages count from 0, so 1.png is already past the end.
  const Case cases[] = {
      {"/{j}/{d}/{r}/0.png?w=800", 200, 800},
      {"/{j}/{d}/{r}/0.png?w=801", 200, 1200},
      {"/{j}/{d}/{r}/0.png?w=10000", 200, 2400},
      {"/{j}/{d}/{r}/0.png?w=1", 200, 400},
      {"/+{j}/{d}/{r}/0.png?w=800", 200, 800},
      {"/{j}/{d}/{r}/+0.png?w=+800", 200, 800},
      {"/{j}/{d}/{r}/0.png?x=1&w=800", 200, 800},
      {"/{j}/{d}/{r}/0.png?w=800&w=400", 200, 800},
      {"/{j}/{d}/{r}/0.png?w=0", 400},
      {"/{j}/{d}/{r}/0.png?w=10001", 400},
      {"/{j}/{d}/{r}/0.png?w=", 400},
      {"/{j}/{d}/{r}/0.png?w=abc", 400},
      {"/{j}/{d}/{r}/0.png?W=800", 400},
      {"/{j}/{d}/{r}/0.png", 400},
      {"/{j}/{d}/{r}/0.png?", 400},
      {"/{j}/{d}/{r}/0.png?x=800", 400},
      {"/{j}/{d}/{r}/0.PNG?w=800", 400},
      {"/{j}/{d}/{r}/0.png/?w=800", 400},
      {"/{j}/{d}/{r}?w=800", 400},
      {"/{j}//{r}/0.png?w=800", 400},
      {"/{j}/{d}/{r}/page.png?w=800", 400},
      {"/%31/{d}/{r}/0.png?w=800", 400},
      {"/{j}/{d}/{r}/%30.png?w=800", 400},
      {"/{j}/{d}/{r}/++0.png?w=800", 400},
      {"/{j}/{d}/{r}/-0.png?w=800", 400},
      {"/4294967296/{d}/{r}/0.png?w=800", 400},
      {"/{j}/{d}/{r}/0.png?w=4294967296", 400},
      {"", 400},
      {"/{j}/{d}/{r-1}/0.png?w=800", 404},
      {"/{j}/{d}/{r+1}/0.png?w=800", 404},
      {"/{j}/{d}/{r}/5.png?w=800", 404},
      {"/{j}/{d}/{r}/1.png?w=800", 404},
      {"/999/{d}/{r}/0.png?w=800", 404},
  };
  for (const auto& c : cases) {
    const auto uri = url(c.path);
    const auto answer = ask(uri);
    EXPECT_EQ(answer.status, c.status) << uri;
    if (c.status == 200) {
      EXPECT_EQ(png_width(answer.body), c.width) << uri;
      // The headers are compared whole and in order. The answers without a picture carry no-store
      // as well, so a 404 isn't kept by a cache, but they have no content type.
      EXPECT_EQ(answer.headers, (std::vector<std::pair<std::string, std::string>>{{"content-type", "image/png"},
                                                                                 {"cache-control", "no-store"}}));
    } else {
      EXPECT_TRUE(answer.body.empty()) << uri;
      EXPECT_EQ(answer.headers, (std::vector<std::pair<std::string, std::string>>{{"cache-control", "no-store"}}));
    }
  }
}

TEST(PreviewParse, TheSchemeAndHostAreNotExamined) {
  // The fields are in the order of the address: job 3, document 0, revision 7, page 0, then the
  // width. The width is the one asked for, not yet rounded to a step.
  const preview_protocol::Request expected{3, 0, 7, 0, 800};
  EXPECT_EQ(preview_protocol::parse("pilvar://localhost/3/0/7/0.png?w=800"), expected);
  EXPECT_EQ(preview_protocol::parse("other://example.org/3/0/7/0.png?w=800"), expected);
  EXPECT_EQ(preview_protocol::parse("pilvar:/3/0/7/0.png?w=800"), expected);
  EXPECT_FALSE(preview_protocol::parse("pilvar:3/0/7/0.png?w=800"));
  EXPECT_FALSE(preview_protocol::parse("pilvar://localhost"));
}

TEST(PreviewServe, BeforeTheStateExistsEveryRequestIs503) {
  testing::FakeShell bare;
  // An app with its services but without the state that the fixture would have set up, as at the
  // very start of the program.
  App early(bare.services());
  std::optional<shell::SchemeAnswer> answer;
  preview_protocol::handle(early, {"pilvar://localhost/1/0/1/0.png?w=800", "home"},
                           shell::Responder<shell::SchemeAnswer>([&](shell::SchemeAnswer given) { answer = given; },
                                                                 preview_protocol::empty(500)));
  ASSERT_TRUE(answer);
  // The address is well formed, so it is the missing state that decides the status, and the
  // request is still answered.
  EXPECT_EQ(answer->status, 503);
  EXPECT_TRUE(answer->body.empty());
}

}  // namespace preview_protocol_test
}  // namespace pilvar::desktop
