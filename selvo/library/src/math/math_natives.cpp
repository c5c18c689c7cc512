// The functions of the math module (declared in tools/natives/math.txt),
// the functions that delimiter and accent symbols stand for, and the
// operators, differentials and spaces the math scope binds as content.

#include "selvo/library/math/natives.hpp"

#include <array>
#include <cstddef>
#include <span>
#include <string>
#include <tuple>
#include <utility>

#include "selvo/library/elements/foundations/symbol_elem.hpp"
#include "selvo/library/elements/layout/h_elem.hpp"
#include "selvo/library/elements/math/accent_elem.hpp"
#include "selvo/library/elements/math/class_elem.hpp"
#include "selvo/library/elements/math/equation_elem.hpp"
#include "selvo/library/elements/math/lr_elem.hpp"
#include "selvo/library/elements/math/op_elem.hpp"
#include "selvo/library/elements/math/root_elem.hpp"
#include "selvo/library/elements/text/text_elem.hpp"
#include "selvo/library/foundations/arg_instances.hpp"
#include "selvo/library/foundations/args.hpp"
#include "selvo/library/foundations/func.hpp"
#include "selvo/library/foundations/native.hpp"
#include "selvo/library/foundations/scope.hpp"
#include "selvo/library/math/values.hpp"
#include "selvo/library/style/resolve.hpp"
#include "selvo/utils/utf8.hpp"

namespace selvo::library {
namespace {

}  // namespace

#include "math_natives.inc"

namespace {

using math::EquationElem;

// ---- Delimiters -------------------------------------------------------------------

Content symbol_content(char32_t c) {
  // The character becomes a symbol element instead of plain text, which lets delimiters, commas
  // and differential letters share one form.
  return Content::pack(foundations::SymbolElem{Str(utils::utf8::encode(c))});
}

// The body between the two delimiters, in a left/right group that scales
// them; without a size the group's own setting applies.
Content delimited(Content body, char32_t open, char32_t close, std::optional<Rel> size) {
  // The span is read before the body is moved into the sequence. The group then carries the body's
  // position, so messages about it can point at the wrapped expression.
  const Span span = body.span();
  math::LrElem elem;
  if (size) elem.size = *size;
  // The delimiters are part of the group's body, as its first and last children, not separate
  // fields.
  elem.body = Content::sequence({symbol_content(open), std::move(body), symbol_content(close)});
  Content lr = Content::pack(std::move(elem));
  lr.set_span(span);
  return lr;
}

DiagResult<Value> math_abs(const CallSite&, std::optional<Rel> size, Content body) {
  return Value::from_content(delimited(std::move(body), U'|', U'|', size));
}

DiagResult<Value> math_norm(const CallSite&, std::optional<Rel> size, Content body) {
  return Value::from_content(delimited(std::move(body), U'\u2016', U'\u2016', size));
}

DiagResult<Value> math_floor(const CallSite&, std::optional<Rel> size, Content body) {
  return Value::from_content(delimited(std::move(body), U'\u230A', U'\u230B', size));
}

DiagResult<Value> math_ceil(const CallSite&, std::optional<Rel> size, Content body) {
  return Value::from_content(delimited(std::move(body), U'\u2308', U'\u2309', size));
}

// Rounding pairs the left floor bracket with the right ceiling bracket, so it shares one half with
// each of the two functions above.
DiagResult<Value> math_round(const CallSite&, std::optional<Rel> size, Content body) {
  return Value::from_content(delimited(std::move(body), U'\u230A', U'\u2309', size));
}

DiagResult<Value> math_sqrt(const CallSite& call, Content radicand) {
  // The index stays unset, so a set rule of `root` reaches square roots.
  math::RootElem elem;
  elem.radicand = std::move(radicand);
  Content root = Content::pack(std::move(elem));
  // The position is that of the call, whereas delimited takes the position of its body.
  root.set_span(call.span);
  return Value::from_content(std::move(root));
}

// One row of the table below. The row number ties a pair to its entry point and its record, so all
// three must be built from the same table.
struct WrapPair {
  char32_t open;
  char32_t close;
};

// The pairs whose opening delimiter, called like a function, wraps its
// argument. The tick brackets pair by the corner of the tick and each
// curly-bracket section opens the other.
constexpr WrapPair kDelimiterPairs[] = {
    {U'(', U')'},           {U'\u27EE', U'\u27EF'}, {U'\u2987', U'\u2988'},
    {U'\u2985', U'\u2986'}, {U'\u2993', U'\u2994'}, {U'\u2995', U'\u2996'},
    {U'{', U'}'},           {U'\u2983', U'\u2984'}, {U'[', U']'},
    {U'\u298D', U'\u2990'}, {U'\u298F', U'\u298E'}, {U'\u27E6', U'\u27E7'},
    {U'\u298B', U'\u298C'}, {U'\u2772', U'\u2773'}, {U'\u27EC', U'\u27ED'},
    {U'\u2997', U'\u2998'}, {U'\u27C5', U'\u27C6'}, {U'\u23B0', U'\u23B1'},
    {U'\u23B1', U'\u23B0'}, {U'\u29D8', U'\u29D9'}, {U'\u29DA', U'\u29DB'},
    {U'\u27E8', U'\u27E9'}, {U'\u29FC', U'\u29FD'}, {U'\u2991', U'\u2992'},
    {U'\u2989', U'\u298A'}, {U'\u27EA', U'\u27EB'}, {U'\u231C', U'\u231D'},
    {U'\u231E', U'\u231F'}, {U'|', U'|'},           {U'\u2016', U'\u2016'},
    {U'\u2980', U'\u2980'}, {U'\u2999', U'\u2999'}, {U'\u299A', U'\u299A'},
};
// Sizes both the entry points and the records, so a row added to the table gets its function
// without further changes.
constexpr std::size_t kDelimiterCount = std::size(kDelimiterPairs);

// The wrappers take what the delimiter functions take; leftovers are
// refused by the call that runs them.
DiagResult<Value> wrap_in_pair(const WrapPair& pair, Args& args) {
  // Both parameters are the declarations of the abs function, and delimiter_records lists the same
  // ones. Taking different arguments here would make the records describe the wrong signature.
  SELVO_TRY(std::optional<Rel> size, take(args, kMathAbsSize));
  SELVO_TRY(Content body, take(args, kMathAbsBody));
  return Value::from_content(delimited(std::move(body), pair.open, pair.close, size));
}

// ---- Accents ----------------------------------------------------------------------

constexpr Positional<Content> kAccentBase{"base", "The base to which the accent is applied."};
// Size and dotless are optional. When left out, accent_with does not touch the element's fields,
// so style rules can still supply them.
constexpr Named<Rel> kAccentSize{"size",
                                 "The size of the accent, relative to the width of the base."};
constexpr Named<bool> kAccentDotless{
    "dotless", "Whether to remove the dot on top of lowercase i and j when adding a top accent."};
// Describes to callers what accent_with takes, so the two must be changed together.
constexpr const ParamDecl* kAccentParams[] = {&kAccentBase.decl, &kAccentSize.decl,
                                              &kAccentDotless.decl};

// Shared body of all accent functions; only the mark differs between them. The base is required,
// and a failed take returns before an element is built.
DiagResult<Value> accent_with(char32_t mark, Args& args) {
  SELVO_TRY(Content base, take(args, kAccentBase));
  SELVO_TRY(std::optional<Rel> size, take(args, kAccentSize));
  SELVO_TRY(std::optional<bool> dotless, take(args, kAccentDotless));
  math::AccentElem elem;
  elem.base = std::move(base);
  elem.accent = Accent{mark};
  if (size) elem.size = *size;
  if (dotless) elem.dotless = *dotless;
  return Value::from_content(Content::pack(std::move(elem)));
}

// ---- The records made at run time ---------------------------------------------------

// A native call has no room for data of its own, so each row of a table
// gets its own small entry point that hands its row to the shared body.
template <std::size_t Row>
DiagResult<Value> delimiter_glue(Engine&, const Context&, Args& args) {
  return wrap_in_pair(kDelimiterPairs[Row], args);
}

// Row is the index that Accent::mark uses, and get_accent_func searches by the same index. The
// record it finds therefore applies the mark it matched.
template <std::size_t Row>
DiagResult<Value> accent_glue(Engine&, const Context&, Args& args) {
  return accent_with(Accent::mark(Row), args);
}

// Expands the row numbers into one instantiation each, so position 3 of the array holds the entry
// point for row 3 of the table.
template <std::size_t... Rows>
constexpr std::array<NativeCall, sizeof...(Rows)> delimiter_calls(std::index_sequence<Rows...>) {
  return {&delimiter_glue<Rows>...};
}

template <std::size_t... Rows>
constexpr std::array<NativeCall, sizeof...(Rows)> accent_calls(std::index_sequence<Rows...>) {
  return {&accent_glue<Rows>...};
}

// Records named like an anonymous function, with texts formatted once.
template <std::size_t N>
struct RuntimeRecords {
  // The formatted texts are kept in the same object as the records that are given them, so they
  // last as long as the records do.
  std::array<std::string, N> titles;
  std::array<std::string, N> docs;
  std::array<NativeFuncData, N> records;
};

// Fills one record per row, each with its row's entry point and the title
// and documentation that `describe` gives for the row.
template <std::size_t N, class Describe>
const RuntimeRecords<N>* make_records(const std::array<NativeCall, N>& calls,
                                      std::span<const ParamDecl* const> params,
                                      Describe describe) {
  // The object is never deleted. Its callers keep it in a function-local static, so references to
  // its records stay valid until the process ends.
  auto* out = new RuntimeRecords<N>();
  for (std::size_t row = 0; row < N; ++row) {
    std::tie(out->titles[row], out->docs[row]) = describe(row);
    NativeFuncData& record = out->records[row];
    // The call, title and documentation must all come from the same row, or a function would act
    // on one pair and describe another.
    record.call = calls[row];
    record.name = "(..) => ..";
    record.title = out->titles[row];
    record.docs = out->docs[row];
    record.source_file = "math/math_natives.cpp";
    record.path = "(..) => ..";
    record.params = params;
    // Every wrapper and accent function returns content, so one return description serves all
    // records.
    record.returns = &returns_content;
  }
  return out;
}

// Built on the first call and then reused. Initialisation of a local static is thread-safe in C++,
// so concurrent first calls still build one table.
const RuntimeRecords<kDelimiterCount>& delimiter_records() {
  static const auto* table = make_records(
      delimiter_calls(std::make_index_sequence<kDelimiterCount>()), kMathAbsParams,
      [](std::size_t row) {
        // Row 0 gives the pair "()", hence the title "() Left/Right" and the text "Wraps an
        // expression in ().".
        const std::string pair = utils::utf8::encode(kDelimiterPairs[row].open) +
                                 utils::utf8::encode(kDelimiterPairs[row].close);
        return std::pair(pair + " Left/Right", "Wraps an expression in " + pair + ".");
      });
  return *table;
}

// The accent counterpart of delimiter_records, with one record per mark and the same lifetime.
const RuntimeRecords<Accent::kMarks>& accent_records() {
  static const auto* table = make_records(
      accent_calls(std::make_index_sequence<Accent::kMarks>()), kAccentParams,
      [](std::size_t row) {
        const std::string mark = utils::utf8::encode(Accent::mark(row));
        return std::pair("Accent (" + mark + ")", "Adds the accent " + mark + " on an expression.");
      });
  return *table;
}

// ---- Styles -----------------------------------------------------------------------

// The field ids of the equation's internal style fields.
enum EquationStyle : std::uint8_t {
  // The numbers must match the ids of the equation's fields. They go into a Property as plain
  // integers, so the compiler cannot notice a mismatch.
  kSize = kEquationMathSizeField,
  kVariant = 7,
  kCramped = 8,
  kBold = 9,
  kItalic = 10,
};

// T is deduced from the argument and decides the type of the stored block, so callers must pass
// exactly the type the field holds: Smart<bool> for italic, but a plain bool for bold.
template <class T>
Content styled(Content body, std::uint8_t field, T value) {
  return std::move(body).styled(
      Property(EquationElem::elem(), field, Block::make<T>(std::move(value))));
}

// The alphabet is wrapped in an optional on purpose. Passed bare, it would be stored as a
// different type.
Value variant(Content body, MathAlphabet alphabet) {
  return Value::from_content(
      styled(std::move(body), kVariant, std::optional<MathAlphabet>(alphabet)));
}

// Size and cramped are both set on every call. Cramped is written even when false, so content
// inside a cramped formula can be made uncramped.
Value sized(Content body, MathSize size, bool cramped) {
  return Value::from_content(styled(styled(std::move(body), kSize, size), kCramped, cramped));
}

// Sets italic to an explicit false instead of leaving it automatic, so the automatic choice of
// slant no longer applies.
DiagResult<Value> math_upright(const CallSite&, Content body) {
  return Value::from_content(styled(std::move(body), kItalic, Smart<bool>(false)));
}
DiagResult<Value> math_italic(const CallSite&, Content body) {
  return Value::from_content(styled(std::move(body), kItalic, Smart<bool>(true)));
}
DiagResult<Value> math_bold(const CallSite&, Content body) {
  return Value::from_content(styled(std::move(body), kBold, true));
}
DiagResult<Value> math_serif(const CallSite&, Content body) {
  return variant(std::move(body), MathAlphabet::Serif);
}
DiagResult<Value> math_sans(const CallSite&, Content body) {
  return variant(std::move(body), MathAlphabet::SansSerif);
}
// The scr and cal functions select two separate alphabets, Roundhand and Chancery, so they are not
// interchangeable.
DiagResult<Value> math_scr(const CallSite&, Content body) {
  return variant(std::move(body), MathAlphabet::Roundhand);
}
DiagResult<Value> math_cal(const CallSite&, Content body) {
  return variant(std::move(body), MathAlphabet::Chancery);
}
DiagResult<Value> math_frak(const CallSite&, Content body) {
  return variant(std::move(body), MathAlphabet::Fraktur);
}
DiagResult<Value> math_mono(const CallSite&, Content body) {
  return variant(std::move(body), MathAlphabet::Monospace);
}
DiagResult<Value> math_bb(const CallSite&, Content body) {
  return variant(std::move(body), MathAlphabet::DoubleStruck);
}
DiagResult<Value> math_display(const CallSite&, Content body, bool cramped) {
  return sized(std::move(body), MathSize::Display, cramped);
}
// The user-facing name is inline, while the size value behind it is Text.
DiagResult<Value> math_inline(const CallSite&, Content body, bool cramped) {
  return sized(std::move(body), MathSize::Text, cramped);
}
DiagResult<Value> math_script(const CallSite&, Content body, bool cramped) {
  return sized(std::move(body), MathSize::Script, cramped);
}
DiagResult<Value> math_sscript(const CallSite&, Content body, bool cramped) {
  return sized(std::move(body), MathSize::ScriptScript, cramped);
}

// ---- Content definitions ----------------------------------------------------------

struct Operator {
  // The name is what the scope binds and the text is what gets typeset. They differ for liminf and
  // limsup, whose texts have a thin space (U+2009) after "lim".
  std::string_view name;
  std::string_view text;
  bool limits;
};

// The predefined text operators; those with limits set them under and
// over themselves in display size.
constexpr Operator kOperators[] = {
    {"arccos", "arccos", false}, {"arcsin", "arcsin", false}, {"arctan", "arctan", false},
    {"arg", "arg", false},       {"cos", "cos", false},       {"cosh", "cosh", false},
    {"cot", "cot", false},       {"coth", "coth", false},     {"csc", "csc", false},
    {"csch", "csch", false},     {"ctg", "ctg", false},       {"deg", "deg", false},
    {"det", "det", true},        {"dim", "dim", false},       {"exp", "exp", false},
    {"gcd", "gcd", true},        {"lcm", "lcm", true},        {"hom", "hom", false},
    {"id", "id", false},         {"im", "im", false},         {"inf", "inf", true},
    {"ker", "ker", false},       {"lg", "lg", false},         {"lim", "lim", true},
    {"liminf", "lim\u2009inf", true}, {"limsup", "lim\u2009sup", true},
    {"ln", "ln", false},         {"log", "log", false},       {"max", "max", true},
    {"min", "min", true},        {"mod", "mod", false},       {"Pr", "Pr", true},
    {"sec", "sec", false},       {"sech", "sech", false},     {"sin", "sin", false},
    {"sinc", "sinc", false},     {"sinh", "sinh", false},     {"sup", "sup", true},
    {"tan", "tan", false},       {"tanh", "tanh", false},     {"tg", "tg", false},
    {"tr", "tr", false},
};

Content h_space(double ems, std::optional<bool> weak) {
  // The weak field starts unset and is written only when a value is given, so an absent argument
  // is not the same as false.
  layout::HElem elem{Spacing(Rel::from_length(Length::from_em(Em(ems)))), {}};
  if (weak) elem.weak = *weak;
  return Content::pack(std::move(elem));
}

// A weak thin space, then the upright letter as a unary operator.
Content differential(char32_t letter) {
  math::ClassElem cls;
  // The class is set on a wrapper around the letter, so a plain "d" typed elsewhere keeps its
  // usual class.
  cls.class_ = utils::MathClass::Unary;
  cls.body = styled(symbol_content(letter), kItalic, Smart<bool>(false));
  // The space comes first and lies outside the classed element, so it separates the differential
  // from what precedes it. Its width, 1/6 em, equals the thin space below.
  return Content::add(h_space(1.0 / 6.0, true), Content::pack(std::move(cls)));
}

struct NamedSpace {
  std::string_view name;
  double ems;
};

// The first three widths are 3, 4 and 5 eighteenths of an em, the customary thin, medium and thick
// math spaces: about 0.167, 0.222 and 0.278 em.
constexpr NamedSpace kSpaces[] = {
    {"thin", 1.0 / 6.0}, {"med", 2.0 / 9.0}, {"thick", 5.0 / 18.0}, {"quad", 1.0}, {"wide", 2.0},
};

}  // namespace

namespace math {

DiagResult<Content> LrElem::construct(Engine&, Args& args) {
  SELVO_TRY(std::optional<Rel> size, arg::named_rel_length(args, "size"));
  // Takes all positional arguments, however many there are. None at all is accepted and gives an
  // empty body.
  SELVO_TRY(std::vector<Content> parts, args.all<Content>());
  LrElem elem;
  if (size) elem.size = *size;
  // Several arguments are one body with commas between them.
  Content body = parts.empty() ? Content::empty() : std::move(parts.front());
  // With the arguments a, b and c, the body grows from "a" to "a,b" and then to "a,b,c". The
  // commas are put back because they separated the arguments of the call.
  for (std::size_t i = 1; i < parts.size(); ++i) {
    body = Content::add(Content::add(std::move(body), symbol_content(U',')), std::move(parts[i]));
  }
  elem.body = std::move(body);
  return Content::pack(std::move(elem));
}

// Maps a symbol's text to its accent function, or to nothing when the text has no combining mark.
// The records are built only once a row matches.
std::optional<Func> get_accent_func(std::string_view text) {
  const std::optional<char32_t> mark = Accent::combining(text);
  if (!mark) return std::nullopt;
  for (std::size_t row = 0; row < Accent::kMarks; ++row) {
    if (Accent::mark(row) == *mark) return Func(accent_records().records[row]);
  }
  return std::nullopt;
}

std::optional<Func> get_lr_wrapper_func(std::string_view text) {
  // Tested first, because the decoding below reads at offset 0.
  if (text.empty()) return std::nullopt;
  const utils::utf8::Decoded first = utils::utf8::decode(text, 0);
  // The text must be exactly one code point. For "((" the first character takes 1 byte of 2, so no
  // function is returned.
  if (first.len != text.size()) return std::nullopt;
  // The ceiling and floor brackets are missing from the pair table, so these two tests are what
  // makes them callable. They return the same natives as the named functions.
  if (first.c == U'\u2308') return Func(kMathCeil);
  if (first.c == U'\u230A') return Func(kMathFloor);
  for (std::size_t row = 0; row < kDelimiterCount; ++row) {
    // Only opening delimiters match, so ")" gives nothing. Symmetric ones such as "|" match
    // because they open and close alike.
    if (kDelimiterPairs[row].open == first.c) return Func(delimiter_records().records[row]);
  }
  return std::nullopt;
}

// Fills the math scope: first the native functions, then operators, differentials and spaces,
// which are ready-made content instead of functions.
void bind_definitions(Scope& scope) {
  bind_math_natives(scope);
  for (const Operator& op : kOperators) {
    OpElem elem;
    elem.text = Content::pack(text::TextElem{Str(op.text)});
    elem.limits = op.limits;
    scope.define(Str(op.name), Value::from_content(Content::pack(std::move(elem))));
  }
  scope.define(Str("dif"), Value::from_content(differential(U'd')));
  scope.define(Str("Dif"), Value::from_content(differential(U'D')));
  for (const NamedSpace& space : kSpaces) {
    // No weak setting is passed, unlike in differential, so the field stays unset on these spaces.
    scope.define(Str(space.name), Value::from_content(h_space(space.ems, std::nullopt)));
  }
}

}  // namespace math
}  // namespace selvo::library
