/*
 * Hands PDF bytes to qpdf, parses the JSON it prints and strips the marker from text values;
 * stream data is left out, so streams show only their dictionaries.
 */
#include "support/readback.hpp"

#include "support/samples.hpp"

namespace selvo::pdf::testing {

ReadBack read_back(const std::vector<std::uint8_t>& bytes) {
  const ToolResult result = run_on_pdf(bytes, "qpdf --json=2 --json-stream-data=none");
  // Output that is not JSON gives a discarded value, not an exception.
  return ReadBack{nlohmann::json::parse(result.output, nullptr, false)};
}

std::string text_of(const nlohmann::json& value) {
  if (!value.is_string()) return value.dump();
  const std::string text = value.get<std::string>();
  return text.rfind("u:", 0) == 0 ? text.substr(2) : text;
}

}  // namespace selvo::pdf::testing
