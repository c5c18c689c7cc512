#include "selvo/library/text/raw_elem.hpp"

#include <string>
#include <string_view>
#include <utility>

#include "selvo/library/elements/model.hpp"
#include "selvo/library/elements/text.hpp"
#include "selvo/library/foundations/arg_instances.hpp"
#include "selvo/library/foundations/args.hpp"
#include "selvo/library/foundations/element_glue.hpp"
#include "selvo/library/foundations/wrapper_casts.hpp"
#include "selvo/library/highlight/highlight.hpp"
#include "selvo/library/style/callbacks.hpp"
#include "selvo/library/style/getters.hpp"
#include "selvo/library/text/internal_fields.hpp"
#include "selvo/library/text/raw.hpp"
#include "selvo/syntax/lexer.hpp"
#include "selvo/utils/fault.hpp"
#include "selvo/utils/memo.hpp"

namespace selvo::library {

DiagResult<Content> text::RawElem::construct(Engine&, Args& args) {
  auto text = args.expect<RawContent>("text");
  if (!text) return utils::unexpected(std::move(text).error());
  auto block = args.named<bool>("block");
  if (!block) return utils::unexpected(std::move(block).error());
  auto lang = arg::named_option_string(args, "lang");
  if (!lang) return utils::unexpected(std::move(lang).error());
  auto align = arg::named_halignment(args);
  if (!align) return utils::unexpected(std::move(align).error());
  // Loaded syntaxes and themes need the data sources of the data loaders.
  if (auto refused = refuse_waiting_field(kVtable, args, "syntaxes"); !refused) {
    return utils::unexpected(std::move(refused).error());
  }
  if (auto refused = refuse_waiting_field(kVtable, args, "theme"); !refused) {
    return utils::unexpected(std::move(refused).error());
  }
  auto tab_size = arg::named_usize(args, "tab-size");
  if (!tab_size) return utils::unexpected(std::move(tab_size).error());
  RawElem elem;
  elem.text = std::move(*text);
  elem.block = settable_from(std::move(*block));
  elem.lang = settable_from(std::move(*lang));
  elem.align = settable_from(std::move(*align));
  elem.tab_size = settable_from(std::move(*tab_size));
  return Content::pack(std::move(elem));
}

}  // namespace selvo::library

namespace selvo::library {
namespace raw {
namespace {

using text::RawElem;

constexpr std::uint8_t kBlockId = 1;
constexpr std::uint8_t kLangId = 2;
constexpr std::uint8_t kTabSizeId = 6;
constexpr std::uint64_t kDefaultTabSize = 2;

// Each link's entries by their cached hashes, innermost link first.
utils::Hash128 chain_hash(const StyleChain& styles) {
  utils::StableHasher hasher;
  for (const StyleChain* link = &styles; link != nullptr; link = link->tail()) {
    hasher.write_usize(link->head().size());
    for (const StyleEntry& entry : link->head()) hash_into(hasher, entry.hash());
  }
  return hasher.finish128();
}

Paint rgba_paint(std::uint32_t rgba) {
  auto channel = [rgba](int shift) { return static_cast<float>((rgba >> shift) & 0xFF) / 255.0f; };
  return Paint(ProcessColor::rgb(channel(24), channel(16), channel(8), channel(0)));
}

template <class E>
Content wrap(Content inner, Span span) {
  const Span outer = inner.span().is_detached() ? span : inner.span();
  // Every other field unset.
  E elem{};
  elem.body = std::move(inner);
  return Content::pack(std::move(elem)).spanned(outer);
}

// One piece of a line: its text, where it starts in the line, its colour
// when it differs from the theme's, and strong, emphasis and underline
// wrapped around it in that order for its font style.
Content style_piece(const Piece& piece, Span span) {
  Content content = Content::pack(text::TextElem{Str(piece.text)}).spanned(span);
  if (piece.offset != 0) {
    content = std::move(content).styled(
        text::internal_property(text::InternalField::GlyphSpanOffset, std::uint64_t{piece.offset}));
  }
  if (piece.fill_rgba) {
    Styles fill;
    text::TextElem::set_fill(fill, rgba_paint(*piece.fill_rgba));
    content = std::move(content).styled_with_map(std::move(fill));
  }
  if (piece.font_style & highlight::kBold) content = wrap<model::StrongElem>(std::move(content), span);
  if (piece.font_style & highlight::kItalic) content = wrap<model::EmphElem>(std::move(content), span);
  if (piece.font_style & highlight::kUnderline) content = wrap<text::UnderlineElem>(std::move(content), span);
  return content;
}

bool has_tab(const std::vector<RawContent::Line>& lines) {
  for (const RawContent::Line& line : lines) {
    if (line.text.view().find('\t') != std::string_view::npos) return true;
  }
  return false;
}

std::vector<Content> compute_lines(const Content& raw, const StyleChain& styles) {
  const RawElem& elem = fields_of<RawElem>(raw);
  // Markup lines without tabs keep their own spans and are not copied.
  std::vector<RawSourceLine> own;
  std::string joined;
  std::vector<std::string_view> lines;
  if (const auto* markup = elem.text.lines(); markup && !has_tab(*markup)) {
    own.reserve(markup->size());
    for (const RawContent::Line& line : *markup) {
      lines.push_back(line.text.view());
      own.push_back(RawSourceLine{{}, line.span});
    }
  } else {
    // The tab size given to the element itself counts before set rules.
    const std::uint64_t tab_size = own_or_styles<RawElem>(elem.tab_size, styles, kTabSizeId, kDefaultTabSize);
    joined = expand_tabs(elem.text.get().view(), tab_size);
    lines = syntax::split_newlines(joined);
  }
  const std::optional<Str> lang = own_or_styles<RawElem, std::optional<Str>>(elem.lang, styles, kLangId, std::nullopt);
  const std::optional<std::string_view> token =
      lang ? std::optional<std::string_view>(lang->view()) : std::nullopt;
  const std::vector<HighlightedLine> highlighted = raw::highlight_lines(lines, token, {}, ThemeChoice{});

  const auto count = static_cast<std::int64_t>(highlighted.size());
  std::vector<Content> out;
  out.reserve(highlighted.size());
  for (std::size_t i = 0; i < highlighted.size(); ++i) {
    const HighlightedLine& line = highlighted[i];
    const Span span = i < own.size() ? own[i].span : raw.span();
    Content body = Content::empty();
    if (line.pieces) {
      std::vector<Content> pieces;
      pieces.reserve(line.pieces->size());
      for (const Piece& piece : *line.pieces) pieces.push_back(style_piece(piece, span));
      body = Content::sequence(std::move(pieces));
    } else {
      body = Content::pack(text::TextElem{Str(line.text)}).spanned(span);
    }
    out.push_back(Content::pack(text::RawLine{static_cast<std::int64_t>(i) + 1, count, Str(line.text),
                                              std::move(body)})
                      .spanned(span));
  }
  return out;
}

}  // namespace

}  // namespace raw

Styles text::RawElem::show_set(const Content& content, const StyleChain& styles) {
  Styles out;
  TextElem::set_overhang(out, false);
  TextElem::set_lang(out, Lang::english());
  TextElem::set_hyphenate(out, Smart<bool>(false));
  TextElem::set_size(out, TextSize{Length::from_em(Em(0.8))});
  TextElem::set_font(out, FontList{{FontFamily::with_coverage("DejaVu Sans Mono", std::nullopt)}});
  TextElem::set_cjk_latin_spacing(out, CjkLatinSpacing::None);
  if (own_or_styles<RawElem>(fields_of<RawElem>(content).block, styles, raw::kBlockId, false)) {
    model::ParElem::set_justify(out, false);
  }
  return out;
}

namespace raw {

std::vector<Content> highlight_lines(const Content& raw, const StyleChain& styles) {
  static utils::MemoCache<std::vector<Content>> cache;
  // The element's hash covers its span, which the lines carry.
  return cache.call(utils::memo_key(raw, chain_hash(styles)), [&] { return compute_lines(raw, styles); });
}

}  // namespace raw

DiagResult<void> text::RawElem::synthesize(Content& content, Engine&, const StyleChain& styles) {
  std::vector<Content> lines = raw::highlight_lines(content, styles);
  Packed<RawElem>* elem = content.to_packed_mut<RawElem>();
  if (elem == nullptr) utils::fault("raw synthesis of another element");
  elem->fields_mut().lines.set(std::move(lines));
  return {};
}

}  // namespace selvo::library
