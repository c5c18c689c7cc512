/*
 * Turns package and file errors into the one-line texts shown to users. Each `to_string` visits
 * the variant and picks a text per alternative; a file error that wraps a package error hands over
 * to the package's own text. Two helpers add an optional detail in parentheses and quote path
 * components.
 */
#include "selvo/library/file_error.hpp"

#include <cstdio>

#include "selvo/utils/overloaded.hpp"

namespace selvo::library {
namespace {

using selvo::utils::Overloaded;

// The fallback is appended as it stands, so it must bring its own leading space and parentheses; a
// given message gets them here.
std::string with_detail(std::string_view head, const std::optional<utils::SharedString>& message,
                        std::string_view fallback) {
  std::string out(head);
  if (!message) {
    out.append(fallback);
    return out;
  }
  out.append(" (");
  out.append(message->view());
  out.push_back(')');
  return out;
}

// A path component quoted and escaped for display.
std::string quoted(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out.push_back('\\');
      out.push_back(c);
    } else if (c == '\n') {
      out.append("\\n");
    } else if (c == '\r') {
      out.append("\\r");
    } else if (c == '\t') {
      out.append("\\t");
    } else if (byte < 0x20 || byte == 0x7f) {
      char escaped[12];
      std::snprintf(escaped, sizeof escaped, "\\u{%x}", byte);
      out.append(escaped);
    } else {
      out.push_back(c);
    }
  }
  out.push_back('"');
  return out;
}

}  // namespace

std::string PackageError::to_string() const {
  return std::visit(
      Overloaded{
          [](const NotFound& e) { return "package not found (searched for " + e.spec.to_string() + ")"; },
          [](const VersionNotFound& e) {
            return "package found, but version " + e.spec.version.to_string() +
                   " does not exist (latest is " + e.latest.to_string() + ")";
          },
          [](const DownloadFailed& e) {
            return with_detail("failed to download package", e.message, "");
          },
          [](const MalformedArchive& e) {
            return with_detail("failed to decompress package", e.message, " (archive malformed)");
          },
          [](const Other& e) { return with_detail("failed to load package", e.message, ""); },
      },
      variant_);
}

std::string FileError::to_string() const {
  // `std::visit` needs the same return type from every lambda, hence the explicit `std::string`
  // around plain literals. An alternative without a matching lambda does not compile.
  return std::visit(
      Overloaded{
          [](const NotFound& e) { return "file not found (searched at " + e.path + ")"; },
          [](const AccessDenied&) { return std::string("failed to load file (access denied)"); },
          [](const IsDirectory&) { return std::string("failed to load file (is a directory)"); },
          [](const NotSource&) { return std::string("not a Selvo source file"); },
          [](const InvalidUtf8&) { return std::string("file is not valid UTF-8"); },
          [](const InvalidPath& e) {
            return "failed to load file (path contains invalid component `" +
                   quoted(e.component) + "`)";
          },
          [](const Package& e) { return e.error.to_string(); },
          [](const Other& e) { return with_detail("failed to load file", e.message, ""); },
      },
      variant_);
}

}  // namespace selvo::library
