#include "pilvar/emit/document.hpp"

#include "pilvar/core/options.hpp"
#include "pilvar/emit/svo/literal.hpp"
#include "pilvar/emit/svo/opts.hpp"
#include "pilvar/emit/svo/templates.hpp"

namespace pilvar::emit {

EmitOutput document_named(EmitBody body, const core::ConvertOptions& options,
                          std::string_view file_name) {
  svo::SvoBuf buf;
  buf.markup.reserve(body.buf.markup.size() + 1024);
  buf.markup += "#import ";
  svo::append_str_lit(buf.markup, svo::templates::kThemePath);
  buf.markup += ": *\n";
  buf.markup += "#show: ";
  buf.markup += svo::templates::kPvrDoc;
  buf.markup += ".with(opts: ";
  buf.push_val(svo::opts::opts_val(options, body.kind, body.name, file_name, body.lang));
  buf.markup += ")\n";
  buf.append(std::move(body.buf));
  return EmitOutput{body.reduction,        std::move(buf.markup),    std::move(body.files),
                    std::move(body.plain), std::move(body.name),     std::move(body.warnings),
                    std::move(buf.formulas)};
}

EmitOutput document(EmitBody body, const core::ConvertOptions& options) {
  const std::string name = body.name;
  return document_named(std::move(body), options, name);
}

}  // namespace pilvar::emit
