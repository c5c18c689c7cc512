#include "selvo/library/text/raw_elem.hpp"

#include <algorithm>
#include <functional>
#include <string>
#include <unordered_map>
#include <string_view>
#include <utility>

#include "selvo/library/elements/foundations/target_elem.hpp"
#include "selvo/library/elements/model/emph_elem.hpp"
#include "selvo/library/elements/model/par_elem.hpp"
#include "selvo/library/elements/model/strong_elem.hpp"
#include "selvo/library/elements/text/raw_elem.hpp"
#include "selvo/library/elements/text/raw_line.hpp"
#include "selvo/library/elements/text/text_elem.hpp"
#include "selvo/library/elements/text/underline_elem.hpp"
#include "selvo/library/engine.hpp"
#include "selvo/library/foundations/choices.hpp"
#include "selvo/library/foundations/element_glue.hpp"
#include "selvo/library/highlight/highlight.hpp"
#include "selvo/library/routines.hpp"
#include "selvo/library/style/callbacks.hpp"
#include "selvo/library/style/getters.hpp"
#include "selvo/library/text/internal_fields.hpp"
#include "selvo/library/text/raw.hpp"
#include "selvo/syntax/lexer.hpp"
#include "selvo/utils/fault.hpp"
#include "selvo/utils/memo.hpp"

namespace selvo::library {

namespace raw {
namespace {

using text::RawElem;

constexpr std::uint64_t kDefaultTabSize = 2;

// Lines of a listing made into elements as one part when parts may be made
// side by side: as many as the highlighter parses as one chunk.
constexpr std::size_t kLinesPerPart = 256;

ProcessColor rgba_color(std::uint32_t rgba) {
  auto channel = [rgba](int shift) { return static_cast<float>((rgba >> shift) & 0xFF) / 255.0f; };
  return ProcessColor::rgb(channel(24), channel(16), channel(8), channel(0));
}

// Where coloured pieces go: the HTML target wraps them in filled spans
// through its routine; paged output (and a table without that routine, as
// the library's own tests build it) styles the text's fill.
struct PieceTarget {
  Content (*html_span_filled)(Content content, const Color& fill) = nullptr;
  bool html = false;
};

template <class E>
Content wrap(Content inner, Span span) {
  const Span outer = inner.span().is_detached() ? span : inner.span();
  // Every other field unset.
  E elem{};
  elem.body = std::move(inner);
  return Content::pack(std::move(elem)).spanned(outer);
}

// The style lists and the contents of one block's pieces, shared between
// pieces of one colour and offset (and, for the contents, one text, font
// style and span): a large listing repeats few of them, and each piece
// would otherwise hold an element and a list of its own. Two neighbouring
// pieces never share one (their offsets differ), so a paragraph still
// shapes every piece by itself, as with lists of their own. A piece that
// holds no text is made afresh: at the same offset as its neighbour, a
// shared list would make the two one run. A piece that starts its line
// takes no list of offsets, only its colour, and is shared as a whole: most
// lines of a large listing start with one of a few indents. The HTML target
// wraps pieces through its own routine and shares nothing.
class SharedPieces {
 public:
  explicit SharedPieces(PieceTarget target) : target_(target) {}

  // `text`, when given, holds the piece's text already.
  Content piece(const Piece& piece, Span span, const Str* text = nullptr) {
    if (target_.html || piece.text.empty()) return style_piece(piece, span, nullptr, text);
    const ContentKey key{piece.text, piece.offset, piece.fill_rgba, piece.font_style, span};
    if (const auto it = contents_.find(key); it != contents_.end()) return it->second;
    Content made = style_piece(piece, span, piece.offset == 0 ? nullptr : &styles(piece), text);
    contents_.emplace(key, made);
    return made;
  }

 private:
  struct StylesKey {
    std::optional<std::uint32_t> fill_rgba;
    std::size_t offset;
    bool operator==(const StylesKey&) const = default;
  };
  struct ContentKey {
    std::string text;
    std::size_t offset;
    std::optional<std::uint32_t> fill_rgba;
    std::uint8_t font_style;
    Span span;
    bool operator==(const ContentKey&) const = default;
  };
  static std::size_t mix(std::size_t offset, const std::optional<std::uint32_t>& fill) {
    return offset * 0x9E3779B97F4A7C15ull ^ (std::size_t{fill.value_or(0)} << 1 | std::size_t{fill.has_value()});
  }
  struct StylesHash {
    std::size_t operator()(const StylesKey& key) const { return mix(key.offset, key.fill_rgba); }
  };
  // The span stays out of the hash: a block's lines mostly share one.
  struct ContentHash {
    std::size_t operator()(const ContentKey& key) const {
      return std::hash<std::string_view>{}(key.text) ^ mix(key.offset, key.fill_rgba) ^ key.font_style;
    }
  };

  // The fill outside the offset, as styling one after the other gives.
  const Styles& styles(const Piece& piece) {
    auto [it, added] = styles_.try_emplace(StylesKey{piece.fill_rgba, piece.offset});
    if (added) {
      if (piece.fill_rgba) text::TextElem::set_fill(it->second, Paint(rgba_color(*piece.fill_rgba)));
      it->second.set(text::internal_property(text::InternalField::GlyphSpanOffset, std::uint64_t{piece.offset}));
    }
    return it->second;
  }

  // One piece of a line: its text, where it starts in the line, its colour
  // when it differs from the theme's, and strong, emphasis and underline
  // wrapped around it in that order for its font style; `common`, when
  // given, holds the offset and the colour.
  Content style_piece(const Piece& piece, Span span, const Styles* common, const Str* text) const {
    Content content = Content::pack(text::TextElem{text != nullptr ? *text : Str(piece.text)}).spanned(span);
    if (common != nullptr) {
      content = std::move(content).styled_with_map(*common);
    } else {
      if (piece.offset != 0) {
        content = std::move(content).styled(
            text::internal_property(text::InternalField::GlyphSpanOffset, std::uint64_t{piece.offset}));
      }
      if (piece.fill_rgba) {
        const ProcessColor color = rgba_color(*piece.fill_rgba);
        if (target_.html && target_.html_span_filled != nullptr) {
          content = target_.html_span_filled(std::move(content), Color(color));
        } else {
          Styles fill;
          text::TextElem::set_fill(fill, Paint(color));
          content = std::move(content).styled_with_map(std::move(fill));
        }
      }
    }
    if (piece.font_style & highlight::kBold) content = wrap<model::StrongElem>(std::move(content), span);
    if (piece.font_style & highlight::kItalic) content = wrap<model::EmphElem>(std::move(content), span);
    if (piece.font_style & highlight::kUnderline) content = wrap<text::UnderlineElem>(std::move(content), span);
    return content;
  }

  PieceTarget target_;
  std::unordered_map<StylesKey, Styles, StylesHash> styles_;
  std::unordered_map<ContentKey, Content, ContentHash> contents_;
};

bool has_tab(const std::vector<RawContent::Line>& lines) {
  for (const RawContent::Line& line : lines) {
    if (line.text.view().find('\t') != std::string_view::npos) return true;
  }
  return false;
}

bool has_tab(const RawContent& text) {
  if (const auto* lines = text.lines()) return has_tab(*lines);
  return text.text()->view().find('\t') != std::string_view::npos;
}

// The theme in force: the element's own, else the newest rule's, else auto.
ThemeChoice theme_choice(const Smart<std::optional<DerivedTheme>>& theme) {
  if (theme.is_auto()) return {};
  if (!*theme.custom()) return {ThemeChoice::Kind::None, nullptr};
  return {ThemeChoice::Kind::Loaded, &(*theme.custom())->derived};
}

// What the lines of a raw element are made of: its own fields, its span
// (which lines without a span of their own take) and what it reads of the
// styles.
struct LineInputs {
  const RawElem& elem;
  std::uint64_t tab_size;
  std::optional<Str> lang;
  Smart<std::optional<DerivedTheme>> theme;
  // The rules' definitions; the element's own come after them.
  DerivedSyntaxes rule_syntaxes;
  bool html;
};

LineInputs line_inputs(const Content& raw, const StyleChain& styles) {
  const RawElem& elem = fields_of<RawElem>(raw);
  return LineInputs{
      elem,
      // The tab size given to the element itself counts before set rules.
      own_or_styles<RawElem>(elem.tab_size, styles, RawElem::kTabSize, kDefaultTabSize),
      own_or_styles<RawElem, std::optional<Str>>(elem.lang, styles, RawElem::kLang, std::nullopt),
      own_or_styles<RawElem, Smart<std::optional<DerivedTheme>>>(elem.theme, styles, RawElem::kTheme, {}),
      get_raw_syntaxes(styles),
      styles.get<Target>(foundations::TargetElem::elem(), foundations::TargetElem::kTarget, Target::Paged) ==
          Target::Html};
}

utils::Hash128 line_key(const Content& raw, const LineInputs& inputs) {
  const RawElem& elem = inputs.elem;
  utils::StableHasher hasher;
  utils::hash_fields(hasher, elem.text, raw.span(), inputs.tab_size, inputs.lang, inputs.theme,
                     inputs.rule_syntaxes, elem.syntaxes.is_set(), inputs.html);
  if (elem.syntaxes.is_set()) utils::hash_fields(hasher, elem.syntaxes.get());
  return hasher.finish128();
}

std::vector<Content> compute_lines(const Content& raw, const LineInputs& inputs, const RoutineTable* routines) {
  const RawElem& elem = inputs.elem;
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
    joined = expand_tabs(elem.text.get().view(), inputs.tab_size);
    lines = syntax::split_newlines(joined);
  }
  const std::optional<std::string_view> token =
      inputs.lang ? std::optional<std::string_view>(inputs.lang->view()) : std::nullopt;
  // The rules' definitions, then the element's own; read only when a
  // language is looked up in them.
  const LoadedSyntaxes syntaxes = [&elem, &inputs] {
    return elem.syntaxes.is_set() ? fold(elem.syntaxes.get(), inputs.rule_syntaxes).derived
                                  : inputs.rule_syntaxes.derived;
  };
  const std::vector<HighlightedLine> highlighted = raw::highlight_lines(
      lines, token, syntaxes, theme_choice(inputs.theme),
      routines != nullptr && routines->for_each != nullptr ? highlight::ForEachIndex(routines->for_each)
                                                           : highlight::ForEachIndex());
  const PieceTarget target{routines != nullptr ? routines->html_span_filled : nullptr, inputs.html};

  const auto count = static_cast<std::int64_t>(highlighted.size());
  const auto make_line = [&](SharedPieces& shared, std::size_t i) {
    const HighlightedLine& line = highlighted[i];
    const Span span = i < own.size() ? own[i].span : raw.span();
    // The line and a body of its whole text (plain, or one piece, as a
    // listing too long to highlight gives) hold one buffer of that text: a
    // long listing keeps every line until it is exported.
    const Str text(line.text);
    Content body = Content::empty();
    if (line.pieces) {
      std::vector<Content> pieces;
      pieces.reserve(line.pieces->size());
      for (const Piece& piece : *line.pieces) {
        pieces.push_back(shared.piece(piece, span, piece.text == line.text ? &text : nullptr));
      }
      body = Content::sequence(std::move(pieces));
    } else {
      body = Content::pack(text::TextElem{text}).spanned(span);
    }
    return Content::pack(text::RawLine{static_cast<std::int64_t>(i) + 1, count, text, std::move(body)})
        .spanned(span);
  };
  std::vector<Content> out;
  out.reserve(highlighted.size());
  const std::size_t parts = (highlighted.size() + kLinesPerPart - 1) / kLinesPerPart;
  if (parts < 2 || routines == nullptr || routines->for_each == nullptr) {
    SharedPieces shared(target);
    for (std::size_t i = 0; i < highlighted.size(); ++i) out.push_back(make_line(shared, i));
    return out;
  }
  // The lines of a long listing are made in parts side by side, each part
  // sharing its own pieces: a line's pieces all come from one part.
  std::vector<std::vector<Content>> made(parts);
  routines->for_each(parts, [&](std::size_t part) {
    const std::size_t begin = part * kLinesPerPart;
    const std::size_t end = std::min(highlighted.size(), begin + kLinesPerPart);
    SharedPieces shared(target);
    made[part].reserve(end - begin);
    for (std::size_t i = begin; i < end; ++i) made[part].push_back(make_line(shared, i));
  });
  for (std::vector<Content>& part : made) {
    for (Content& line : part) out.push_back(std::move(line));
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
  if (own_or_styles<RawElem>(fields_of<RawElem>(content).block, styles, raw::RawElem::kBlock, false)) {
    model::ParElem::set_justify(out, false);
  }
  return out;
}

namespace raw {

std::vector<Content> highlight_lines(const Content& raw, const StyleChain& styles, const RoutineTable* routines) {
  static utils::MemoCache<std::vector<Content>> cache;
  // Keyed by what the lines are made of, not by the element and its whole
  // style chain: realization synthesizes an element once before its
  // show-set styles and once under them, and both ask for the same lines.
  // The routine table is the same for a whole process and stays out of the
  // key.
  const LineInputs inputs = line_inputs(raw, styles);
  return cache.call(line_key(raw, inputs), [&] { return compute_lines(raw, inputs, routines); });
}

}  // namespace raw

DiagResult<void> text::RawElem::synthesize(Content& content, Engine& engine, const StyleChain& styles) {
  const RawElem& fields = fields_of<RawElem>(content);
  const std::uint64_t tab_size =
      own_or_styles<RawElem>(fields.tab_size, styles, raw::RawElem::kTabSize, raw::kDefaultTabSize);
  if (tab_size > raw::kMaxTabSize && raw::has_tab(fields.text)) {
    return utils::unexpected(DiagList{SourceDiagnostic::error(
        content.span(), "tab size must be at most " + std::to_string(raw::kMaxTabSize))});
  }
  std::vector<Content> lines = raw::highlight_lines(content, styles, engine.routines);
  Packed<RawElem>* elem = content.to_packed_mut<RawElem>();
  if (elem == nullptr) utils::fault("raw synthesis of another element");
  elem->fields_mut().lines.set(std::move(lines));
  return {};
}

}  // namespace selvo::library
