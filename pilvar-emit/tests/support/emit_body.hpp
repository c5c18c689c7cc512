#pragma once
// A generator's whole result as one text for golden files: the markup, the
// plain text, the name, the warnings with their variables, the virtual
// files and the formula records.

#include <string>

#include "pilvar/core/lang.hpp"
#include "pilvar/core/warning.hpp"
#include "pilvar/emit/document.hpp"

namespace pilvar::test {

inline std::string render_body(const emit::EmitBody& body) {
  std::string out = body.buf.markup;
  out += "\n--- plain\n" + body.plain;
  out += "--- name\n" + body.name + "\n";
  out += "--- warnings " + std::to_string(body.warnings.size()) + "\n";
  for (const core::Warning& warning : body.warnings) {
    const core::WarningView view = warning.view(core::Lang::En);
    out += view.code;
    for (const auto& [name, value] : view.vars) out += " " + name + "=" + value;
    out += "\n";
  }
  out += "--- files " + std::to_string(body.files.size()) + "\n";
  for (const emit::VirtualFile& file : body.files) {
    out += file.path + " " + std::to_string(file.bytes ? file.bytes->size() : 0) + " bytes\n";
  }
  out += "--- formulas " + std::to_string(body.buf.formulas.size()) + "\n";
  for (const emit::math::Formula& f : body.buf.formulas)
    out += f.source + " @" + std::to_string(f.plain_start) + "-" + std::to_string(f.plain_end) + "\n";
  return out;
}

}  // namespace pilvar::test
