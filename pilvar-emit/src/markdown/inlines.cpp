#include <algorithm>
#include <string>

#include "markdown/context.hpp"
#include "pilvar/emit/math/convert.hpp"
#include "pilvar/emit/svo/literal.hpp"

namespace pilvar::emit::markdown {
namespace {

template <class Write>
void wrapped(svo::SvoBuf& buf, Write&& write) {
  svo::SvoBuf inner;
  write(inner);
  svo::Val::take(svo::Val::content(std::move(inner)), buf.markup, buf.formulas);
}

void wrap_children(MdContext& ctx, const Node& node, std::string_view function, svo::SvoBuf& buf) {
  buf.markup += '#';
  buf.markup += function;
  wrapped(buf, [&](svo::SvoBuf& inner) { inline_children(ctx, node, inner); });
}

bool note_written(const MdContext& ctx, std::uint32_t number) { return ctx.written_notes.contains(number); }

void write_reference(MdContext& ctx, const Node& node, svo::SvoBuf& buf) {
  const std::uint32_t index = node.note_index;
  const std::uint32_t n = ctx.footnote_offset + index;
  const auto found = ctx.definitions.find(node.literal);
  const bool open = std::find(ctx.open_footnotes.begin(), ctx.open_footnotes.end(), index) != ctx.open_footnotes.end();
  if (found != ctx.definitions.end() && node.ref_number == 1 && !open && !note_written(ctx, n) &&
      ctx.open_footnotes.size() < kMaxOpenNotes) {
    ctx.open_footnotes.push_back(index);
    ctx.written_notes.insert(n);
    std::string saved_plain = std::exchange(ctx.plain, {});
    std::string saved_pending = std::exchange(ctx.pending_notes, {});
    buf.markup += "#footnote";
    ++ctx.nesting;
    wrapped(buf, [&](svo::SvoBuf& inner) { emit_blocks(ctx, *found->second, inner, false); });
    --ctx.nesting;
    buf.label_in("pvr-fn", ctx.label_scope, n);
    end_line(ctx);
    std::string note = std::exchange(ctx.plain, std::move(saved_plain));
    ctx.pending_notes = std::move(saved_pending);
    ctx.open_footnotes.pop_back();
    ctx.plain += std::to_string(n);
    ctx.pending_notes += std::to_string(n);
    ctx.pending_notes += note;
    return;
  }
  // A label may only name a note that is written, or the typesetting
  // fails; any other reference shows its number as text.
  if (note_written(ctx, n)) {
    buf.markup += "#footnote(";
    buf.label_in("pvr-fn", ctx.label_scope, n);
    buf.markup += ')';
  } else {
    buf.text(std::to_string(n));
  }
  ctx.plain += std::to_string(n);
}

void write_link(MdContext& ctx, const Node& node, svo::SvoBuf& buf) {
  const auto target = link_target(ctx, node.literal);
  if (!target) {
    inline_children(ctx, node, buf);
    return;
  }
  buf.markup += "#link";
  buf.push_args({{"", svo::Val::str(*target)}});
  wrapped(buf, [&](svo::SvoBuf& inner) { inline_children(ctx, node, inner); });
}

}  // namespace

void write_inline(MdContext& ctx, const Node& node, svo::SvoBuf& buf) {
  switch (node.kind) {
    case Kind::Text:
      buf.text(node.literal);
      ctx.plain += node.literal;
      return;
    case Kind::SoftBreak:
      buf.markup += ' ';
      ctx.plain += ' ';
      return;
    case Kind::LineBreak:
      buf.markup += "#linebreak()";
      ctx.plain += '\n';
      return;
    case Kind::Code:
      buf.raw_code(node.literal, std::nullopt, false);
      ctx.plain += node.literal;
      return;
    case Kind::HtmlInline: {
      std::vector<html::Piece> pieces;
      for (tokenize::Token& token : tokenize::tokenize(node.literal)) pieces.emplace_back(std::move(token));
      html::emit_parts(ctx, pieces, buf, false);
      return;
    }
    case Kind::Emph: wrap_children(ctx, node, "emph", buf); return;
    case Kind::Strong: wrap_children(ctx, node, "strong", buf); return;
    case Kind::Strike: wrap_children(ctx, node, "strike", buf); return;
    case Kind::Link: write_link(ctx, node, buf); return;
    case Kind::Image: image::emit_image(ctx, node.literal, plain_text(node), buf); return;
    case Kind::FootnoteReference: write_reference(ctx, node, buf); return;
    case Kind::Math: write_math(ctx, node.literal, node.flag, buf); return;
    default: inline_children(ctx, node, buf); return;
  }
}

void inline_children(MdContext& ctx, const Node& node, svo::SvoBuf& buf) {
  html::emit_parts(ctx, html::of_children(node), buf, false);
}

void write_math(MdContext& ctx, std::string_view source, bool display, svo::SvoBuf& buf) {
  std::shared_ptr<const math::Conversion> conversion;
  const math::Conversion::Markup* markup = nullptr;
  if (!ctx.math_source && !emit::detail::is_blank(source)) {
    conversion = math::convert(source);
    markup = std::get_if<math::Conversion::Markup>(&conversion->value);
    if (!markup) ++ctx.formula_failures;
  }
  if (display) end_line(ctx);
  if (!markup) {
    buf.math_src(source, display);
    ctx.plain += source;
  } else {
    const std::uint64_t k = ctx.formula_counter++;
    ctx.plain += "\xEF\xB7\x90";
    ctx.plain += std::to_string(k);
    ctx.plain += "\xEF\xB7\x91";
    ctx.plain += source;
    ctx.plain += "\xEF\xB7\x92";
    buf.formula(source, markup->text, display,
                ctx.accessible ? std::optional<std::string_view>(source) : std::nullopt, k, k);
  }
  if (display) end_line(ctx);
}

}  // namespace pilvar::emit::markdown
