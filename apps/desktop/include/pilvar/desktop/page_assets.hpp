#pragma once
// The page's files, built into the executable so that the installed program
// needs nothing beside it. The shell serves them through its page scheme.

#include <optional>
#include <string>
#include <string_view>

namespace pilvar::desktop::page {

struct Asset {
  std::string_view mime;
  std::string body;
};

// The file at a URL path of the page ("/" and "" name "/index.html"); none
// when the page has no such file.
std::optional<Asset> find(std::string_view path);

// The content-security policy sent with every HTML file of the page.
std::string_view content_security_policy();

}  // namespace pilvar::desktop::page
