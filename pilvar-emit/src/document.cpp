#include "pilvar/emit/document.hpp"

#include <cstddef>
#include <string>

#include "pilvar/core/options.hpp"
#include "pilvar/emit/svo/literal.hpp"
#include "pilvar/emit/svo/opts.hpp"
#include "pilvar/emit/svo/templates.hpp"

namespace pilvar::emit {
namespace {

// A text of at least this many bytes gives back unused room of more than an
// eighth of its length.
constexpr std::size_t kTrimmedBytes = std::size_t{1} << 20;

void trim_room(std::string& text) {
  if (text.size() >= kTrimmedBytes && text.capacity() - text.size() > text.size() / 8) text.shrink_to_fit();
}

}  // namespace

EmitOutput document_named(EmitBody body, const core::ConvertOptions& options,
                          std::string_view file_name) {
  svo::SvoBuf head;
  head.markup += "#import ";
  svo::append_str_lit(head.markup, svo::templates::kThemePath);
  head.markup += ": *\n";
  head.markup += "#show: ";
  head.markup += svo::templates::kPvrDoc;
  head.markup += ".with(opts: ";
  head.push_val(svo::opts::opts_val(options, body.kind, body.name, file_name, body.lang));
  head.markup += ")\n";
  // The head goes in front of the body's markup, in place where the body
  // left room for it: a large body is not copied again.
  std::string markup = std::move(body.buf.markup);
  if (markup.capacity() - markup.size() >= head.markup.size()) {
    markup.insert(0, head.markup);
  } else {
    std::string joined;
    joined.reserve(head.markup.size() + markup.size());
    joined += head.markup;
    joined += markup;
    markup = std::move(joined);
  }
  // Bodies grown by doubling, or written into room reserved for their
  // longest lines, hold a large body's unused room through the whole
  // compilation beside everything the layout makes of it.
  trim_room(markup);
  trim_room(body.plain);
  std::vector<math::Formula> formulas = std::move(head.formulas);
  formulas.reserve(formulas.size() + body.buf.formulas.size());
  for (math::Formula& f : body.buf.formulas) {
    f.start += head.markup.size();
    f.end += head.markup.size();
    formulas.push_back(std::move(f));
  }
  return EmitOutput{body.reduction,        std::move(markup),     std::move(body.files),
                    std::move(body.plain), std::move(body.name),  std::move(body.warnings),
                    std::move(formulas)};
}

EmitOutput document(EmitBody body, const core::ConvertOptions& options) {
  const std::string name = body.name;
  return document_named(std::move(body), options, name);
}

}  // namespace pilvar::emit
