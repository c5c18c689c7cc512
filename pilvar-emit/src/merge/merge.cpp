/*
 * Joins separately emitted parts into one document with a single preamble, and works out which
 * folders each part newly enters. Parts are consumed in order: their markup, files and warnings
 * are moved to the end of the output, while plain text is appended and formula ranges are shifted
 * to match it. Headings are offset by each part's folder depth.
 */
#include "pilvar/emit/merge.hpp"

#include <algorithm>
#include <limits>

#include "pilvar/core/options.hpp"
#include "pilvar/emit/svo/literal.hpp"
#include "pilvar/emit/svo/opts.hpp"
#include "pilvar/emit/svo/templates.hpp"

namespace pilvar::emit::merge {
namespace {

bool places_itself(core::SourceKind kind) {
  // Tables, images and PDFs put the bookmark into their own template call.
  return kind == core::SourceKind::Table || kind == core::SourceKind::Image || kind == core::SourceKind::Pdf;
}

// Clamps at the largest value instead of wrapping; the test subtracts so that it cannot overflow
// itself.
std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
  return b > std::numeric_limits<std::uint64_t>::max() - a ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

// All math-fallback warnings become one, where the first stood, counting
// them all.
void join_math_fallbacks(std::vector<core::Warning>& warnings) {
  // The old size serves as "none seen yet", which no index into the kept list can equal. As an
  // example, warnings A, fallback 2, B, fallback 3 become A, fallback 5, B.
  std::size_t first = warnings.size();
  std::uint64_t total = 0;
  std::vector<core::Warning> kept;
  kept.reserve(warnings.size());
  for (core::Warning& warning : warnings) {
    if (const auto* fallback = std::get_if<core::Warning::MathFallback>(&warning.kind())) {
      total = saturating_add(total, fallback->count);
      if (first == warnings.size()) {
        first = kept.size();
        kept.push_back(std::move(warning));
      }
      continue;
    }
    kept.push_back(std::move(warning));
  }
  if (first != warnings.size()) kept[first] = core::Warning(core::Warning::MathFallback{total});
  warnings = std::move(kept);
}

}  // namespace

// A part at the top level that opens no folder is written as a bare string; others become a
// dictionary.
svo::Val Mark::val() const {
  if (place.depth == 0 && place.opens.empty()) return svo::Val::str(name);
  constexpr auto kMaxLevel = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  // The level is one more than the depth, so depth 2 gives level 3. It is capped at the signed
  // 64-bit maximum, and the comparison comes first so that the addition cannot wrap.
  const std::uint64_t level = place.depth >= kMaxLevel ? kMaxLevel : place.depth + 1;
  std::vector<svo::Val> opens;
  opens.reserve(place.opens.size());
  for (const std::string& folder : place.opens) opens.push_back(svo::Val::str(folder));
  return svo::Val::dict({{"name", svo::Val::str(name)},
                         {"level", svo::Val::raw(std::to_string(level))},
                         {"opens", svo::Val::array(std::move(opens))}});
}

// Each path is compared only with the one just before it. For a/b, a/c, a the opened folders are
// [a, b], [c] and none, with depths 2, 2 and 1. A folder that is left and entered again later is
// opened again, so the order of the input matters.
std::vector<Place> places(std::span<const std::vector<std::string>> folders) {
  std::vector<Place> out;
  out.reserve(folders.size());
  const std::vector<std::string>* previous = nullptr;
  for (const std::vector<std::string>& path : folders) {
    std::size_t shared = 0;
    if (previous != nullptr) {
      const auto [mismatch, unused] = std::mismatch(path.begin(), path.end(), previous->begin(), previous->end());
      shared = static_cast<std::size_t>(mismatch - path.begin());
    }
    out.push_back(Place{std::vector<std::string>(path.begin() + static_cast<std::ptrdiff_t>(shared), path.end()),
                        path.size()});
    previous = &path;
  }
  return out;
}

EmitOutput emit_merged(std::vector<MergePart> parts, const core::ConvertOptions& options, std::string_view name) {
  core::SourceKind kind = core::SourceKind::Markdown;
  core::Lang lang = core::Lang::En;
  if (!parts.empty()) {
    lang = parts.front().body.lang;
    const auto text_part = std::find_if(parts.begin(), parts.end(), [](const MergePart& part) {
      return part.body.kind != core::SourceKind::Image && part.body.kind != core::SourceKind::Pdf;
    });
    // The first part that is neither an image nor a PDF decides the document's kind; with none,
    // even PDFs alone count as Image. An empty list keeps the Markdown and English defaults.
    kind = text_part == parts.end() ? core::SourceKind::Image : text_part->body.kind;
  }

  svo::SvoBuf buf;
  buf.markup += "#import ";
  svo::append_str_lit(buf.markup, svo::templates::kThemePath);
  buf.markup += ": *\n#show: ";
  buf.markup += svo::templates::kPvrDoc;
  buf.markup += ".with(opts: ";
  buf.push_val(svo::opts::opts_val(options, kind, name, std::nullopt, lang));
  buf.markup += ")\n";
  buf.set_heading_offset(1);
  // Mirrors the heading offset last set on the buffer, so that a new one is written only when the
  // depth changes.
  std::uint64_t offset = 1;

  EmitOutput out;
  out.name = std::string(name);
  bool any_pdf = false;
  for (MergePart& part : parts) {
    EmitBody& body = part.body;
    const std::uint64_t part_offset = saturating_add(part.place.depth, 1);
    if (part_offset != offset) {
      buf.parbreak();
      buf.set_heading_offset(part_offset);
      offset = part_offset;
    }
    if (!places_itself(body.kind)) {
      // The name and place are moved out here, so the heading offset has to be computed from the
      // depth beforehand.
      const Mark mark{std::move(part.name), std::move(part.place)};
      buf.call_void(svo::templates::kPvrFileStart, {{"", mark.val()}});
      buf.parbreak();
    }

    if (!out.plain.empty() && out.plain.back() != '\n') out.plain += '\n';
    // Measured after the separating newline is added and before this part's text is. With "ab"
    // already present the shift is 3, and a formula at 0 to 1 moves to 3 to 4. The ranges must be
    // shifted before the buffer is moved away below.
    const std::uint64_t plain_shift = out.plain.size();
    for (math::Formula& formula : body.buf.formulas) {
      formula.plain_start += plain_shift;
      formula.plain_end += plain_shift;
    }
    buf.append(std::move(body.buf));
    out.files.insert(out.files.end(), std::make_move_iterator(body.files.begin()),
                     std::make_move_iterator(body.files.end()));
    out.plain += body.plain;
    out.warnings.insert(out.warnings.end(), std::make_move_iterator(body.warnings.begin()),
                        std::make_move_iterator(body.warnings.end()));
    if (body.reduction) {
      // Reduction facts exist in the result only if at least one part has them; the flag is true
      // if it is for any part, and the byte counts are summed.
      if (!out.reduction) out.reduction = ReductionFacts{};
      out.reduction->reduce_images = out.reduction->reduce_images || body.reduction->reduce_images;
      out.reduction->prepared_bytes = saturating_add(out.reduction->prepared_bytes, body.reduction->prepared_bytes);
      out.reduction->placed_bytes = saturating_add(out.reduction->placed_bytes, body.reduction->placed_bytes);
    }
    any_pdf = any_pdf || body.kind == core::SourceKind::Pdf;
  }

  join_math_fallbacks(out.warnings);
  // Added once, after all the parts' own warnings, however many PDFs were merged.
  if (any_pdf) out.warnings.emplace_back(core::Warning::PdfExtrasDropped{});
  out.markup = std::move(buf.markup);
  out.formulas = std::move(buf.formulas);
  return out;
}

}  // namespace pilvar::emit::merge
