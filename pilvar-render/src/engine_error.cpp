#include "pilvar/render/engine_error.hpp"

#include <array>

namespace pilvar::render {

std::string_view EngineError::code_text() const {
  if (code == Code::Format && format) return format->code();
  if (code == Code::Convert && convert) return convert->code_text();
  static constexpr std::array<std::string_view, 17> kCodes = {
      "engine.read",          "engine.not_yet_supported", "engine.excluded",     "engine.unknown",
      "paste.too_large",      "engine.too_large",         "engine.too_many_rows", "engine.not_an_image",
      "engine.image_unreadable", "engine.binary_plist",   "engine.already_pdf",  "engine.pdf_protected",
      "engine.pdf_damaged",   "engine.no_job",            "engine.format",       "engine.render",
      "engine.options",
  };
  return kCodes[static_cast<std::size_t>(code)];
}

}  // namespace pilvar::render
