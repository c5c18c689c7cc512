/*
 * Emits Markdown cells one after another into the buffer given with each call and gathers what
 * must outlast a single cell. Every cell gets a fresh context; files, plain text, warnings,
 * heading levels and formula counts are lent to it and taken back, so they build up over the
 * cells. `finish` comes last, because it moves the gathered collections out of the session.
 */
#include "pilvar/emit/markdown/session.hpp"

#include <algorithm>
#include <limits>

#include "markdown/context.hpp"
#include "markdown/parse.hpp"
#include "pilvar/emit/markdown/markdown.hpp"
#include "pilvar/emit/math/fallback.hpp"

namespace pilvar::emit::markdown {

// Swaps the fields that outlive a cell between the session and a context:
// once to lend them to the cell's context, once to take them back.
struct SessionAccess {
  // Between the two calls the session's own fields hold the context's initial values, so nothing
  // may read or change them there.
  static void exchange(MdSession& s, MdContext& ctx) {
    std::swap(ctx.plain, s.plain_);
    std::swap(ctx.files, s.files_);
    std::swap(ctx.warnings, s.warnings_);
    std::swap(ctx.heading_levels, s.heading_levels_);
    std::swap(ctx.formula_failures, s.formula_failures_);
    std::swap(ctx.formula_counter, s.formula_counter_);
  }
};

MdSession::MdSession(const core::ConvertOptions& options, const EmitContext& context, std::string source_name)
    : files_(context.document_number),
      emit_(context),
      source_name_(std::move(source_name)),
      math_source_(options.math == core::MathMode::Source),
      accessible_(options.pdf_ua) {}

void MdSession::cell(std::string_view text, const Attachments* attachments, svo::SvoBuf& target) {
  const Node document = parse(text, false);
  MdContext ctx;
  SessionAccess::exchange(*this, ctx);
  ctx.emit = emit_;
  ctx.label_scope = emit_.label_scope;
  ctx.source_name = source_name_;
  ctx.footnote_offset = footnote_offset_;
  ctx.math_source = math_source_;
  ctx.accessible = accessible_;
  ctx.source = text;
  ctx.attachments = attachments;
  collect_footnotes(ctx, document);
  note_as_written(ctx, document);
  emit_blocks(ctx, document, target, false);
  emit_notes(ctx, target);
  // Summed in 64 bits and capped, so that the offset stays at its maximum rather than wrapping to
  // a small number. With an offset of 3, a cell with two definitions leaves 5 for the next.
  const std::uint64_t raised = static_cast<std::uint64_t>(footnote_offset_) + ctx.definitions.size();
  footnote_offset_ = static_cast<std::uint32_t>(std::min<std::uint64_t>(raised, std::numeric_limits<std::uint32_t>::max()));
  SessionAccess::exchange(*this, ctx);
}

// No notes are pending outside a cell.
void MdSession::end_block() { end_plain_line(plain_); }

void MdSession::add_plain(std::string_view text) {
  plain_ += text;
  end_block();
}

// Uses the same level state that cells borrow.
std::uint8_t MdSession::heading_depth(std::uint8_t level) {
  return accessible_ ? accessible_depth(heading_levels_, level) : level;
}

MdSession::Finished MdSession::finish(svo::SvoBuf& buf) && {
  // Must precede the return, which moves `warnings_` and `plain_` away.
  math::formulas::set_fallback_count(warnings_, formula_failures_);
  resolve_formula_marks(plain_, buf.formulas);
  return Finished{std::move(files_).take_files(), std::move(plain_), std::move(warnings_)};
}

}  // namespace pilvar::emit::markdown
