#pragma once
// The notebook's Markdown session as the host of HTML outputs: pictures
// inside the HTML join the document's virtual files, and HTML headings
// take depths that follow the Markdown headings before them.

#include <cstdint>
#include <optional>
#include <string_view>

#include "pilvar/emit/formats/html/convert.hpp"
#include "pilvar/emit/markdown/session.hpp"

namespace pilvar::emit::formats::notebook::host {

class SessionHost final : public html::HtmlHost {
 public:
  explicit SessionHost(markdown::MdSession& session) : session_(session) {}

  // A data URI's payload, read as base64 whatever its header says.
  std::optional<html::ImageRef> image(std::string_view src) override;
  std::uint8_t heading_depth(std::uint8_t level) override { return session_.heading_depth(level); }

 private:
  markdown::MdSession& session_;
};

}  // namespace pilvar::emit::formats::notebook::host
