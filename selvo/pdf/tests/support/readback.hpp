#pragma once
// Reading a written PDF back through the PDF reader's JSON form: every
// object by its reference, and the reader's own view of the outline, page
// labels, attachments and the images of each page.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <vector>


namespace selvo::pdf::testing {

struct ReadBack {
  nlohmann::json json;

  // Copies, so that a missing key reads as null.

  // The object's value, or a stream's dictionary; null when absent.
  nlohmann::json object(const std::string& ref) const {
    for (const auto& part : json.at("qpdf")) {
      const auto found = part.find("obj:" + ref);
      if (found == part.end()) continue;
      if (found->contains("value")) return found->at("value");
      if (found->contains("stream")) return found->at("stream").at("dict");
    }
    return nullptr;
  }
  // Follows a reference ("5 0 R"); any other value is itself.
  nlohmann::json resolve(const nlohmann::json& value) const {
    if (value.is_string()) {
      const std::string text = value.get<std::string>();
      if (text.size() > 4 && text.compare(text.size() - 4, 4, " 0 R") == 0) return object(text);
    }
    return value;
  }
  nlohmann::json catalog() const {
    for (const auto& part : json.at("qpdf")) {
      if (part.contains("trailer")) return object(part.at("trailer").at("value").at("/Root").get<std::string>());
    }
    return nullptr;
  }
  // The page objects in order.
  std::vector<nlohmann::json> pages() const {
    std::vector<nlohmann::json> out;
    for (const auto& page : json.at("pages")) out.push_back(object(page.at("object").get<std::string>()));
    return out;
  }
};

// The reader's JSON of the file (in support/readback.cpp, so that the
// parser is compiled once).
ReadBack read_back(const std::vector<std::uint8_t>& bytes);

// A value as text: a PDF text string as the reader shows it ("u:text")
// without its prefix, a name with its slash, anything else in JSON.
std::string text_of(const nlohmann::json& value);

}  // namespace selvo::pdf::testing
