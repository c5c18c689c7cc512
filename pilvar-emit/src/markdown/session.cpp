#include "pilvar/emit/markdown/session.hpp"

#include <algorithm>
#include <limits>

#include "markdown/context.hpp"
#include "markdown/parse.hpp"
#include "pilvar/emit/markdown/markdown.hpp"
#include "pilvar/emit/math/fallback.hpp"

namespace pilvar::emit::markdown {

// Moves the fields that outlive a cell between the session and a context.
struct SessionAccess {
  static void lend(MdSession& s, MdContext& ctx) {
    ctx.plain = std::move(s.plain_);
    ctx.files = std::move(s.files_);
    ctx.warnings = std::move(s.warnings_);
    ctx.heading_levels = std::move(s.heading_levels_);
    ctx.emit = s.emit_;
    ctx.label_scope = s.emit_.label_scope;
    ctx.source_name = s.source_name_;
    ctx.formula_failures = s.formula_failures_;
    ctx.formula_counter = s.formula_counter_;
    ctx.footnote_offset = s.footnote_offset_;
    ctx.math_source = s.math_source_;
    ctx.accessible = s.accessible_;
  }
  static void take_back(MdSession& s, MdContext& ctx) {
    s.plain_ = std::move(ctx.plain);
    s.files_ = std::move(ctx.files);
    s.warnings_ = std::move(ctx.warnings);
    s.heading_levels_ = std::move(ctx.heading_levels);
    s.formula_failures_ = ctx.formula_failures;
    s.formula_counter_ = ctx.formula_counter;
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
  SessionAccess::lend(*this, ctx);
  ctx.source = text;
  ctx.attachments = attachments;
  collect_footnotes(ctx, document);
  emit_blocks(ctx, document, target, false);
  emit_notes(ctx, target);
  const std::uint64_t raised = static_cast<std::uint64_t>(footnote_offset_) + ctx.definitions.size();
  footnote_offset_ = static_cast<std::uint32_t>(std::min<std::uint64_t>(raised, std::numeric_limits<std::uint32_t>::max()));
  SessionAccess::take_back(*this, ctx);
}

void MdSession::end_block() {
  MdContext ctx;
  ctx.plain = std::move(plain_);
  end_line(ctx);  // no pending notes live outside a cell
  plain_ = std::move(ctx.plain);
}

MdSession::Finished MdSession::finish(svo::SvoBuf& buf) && {
  math::formulas::set_fallback_count(warnings_, formula_failures_);
  resolve_formula_marks(plain_, buf.formulas);
  return Finished{std::move(files_).take_files(), std::move(plain_), std::move(warnings_)};
}

}  // namespace pilvar::emit::markdown
