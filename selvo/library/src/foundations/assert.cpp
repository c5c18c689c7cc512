// The functions with which a document checks itself, stops, or evaluates a
// string: `assert` (with `assert.eq` and `assert.ne`), `panic` and `eval`.

#include "selvo/library/engine.hpp"
#include "selvo/library/foundations/args.hpp"
#include "selvo/library/foundations/context.hpp"
#include "selvo/library/foundations/native.hpp"
#include "selvo/library/foundations/natives.hpp"
#include "selvo/library/foundations/ops.hpp"
#include "selvo/library/foundations/repr.hpp"
#include "selvo/library/foundations/scope.hpp"
#include "selvo/utils/fault.hpp"

namespace selvo::library {
namespace {

constexpr std::string_view kSource = "foundations/assert.cpp";

DiagResult<Value> fail(const Args& args, std::string message) {
  return utils::unexpected(DiagList{SourceDiagnostic::error(args.span, std::string_view(message))});
}

// ---- assert ---------------------------------------------------------------------------

constexpr Positional<bool> kCondition{"condition",
                                      "The condition that must be true for the assertion to pass."};
constexpr Named<Str> kAssertMessage{"message", "The error message when the assertion fails."};
constexpr const ParamDecl* kAssertParams[] = {&kCondition.decl, &kAssertMessage.decl};

DiagResult<Value> assert_call(Engine&, const Context&, Args& args) {
  SELVO_TRY(bool condition, take(args, kCondition));
  SELVO_TRY(std::optional<Str> message, take(args, kAssertMessage));
  SELVO_CHECK(finish_call(args));
  if (condition) return Value();
  if (message) return fail(args, "assertion failed: " + message->str());
  return fail(args, "assertion failed");
}

constexpr Positional<Value> kLeft{"left", "The first value to compare."};
constexpr Positional<Value> kRight{"right", "The second value to compare."};
constexpr Named<Str> kCompareMessage{
    "message",
    "An optional message to display on error instead of the\n"
    "representations of the compared values."};
constexpr const ParamDecl* kCompareParams[] = {&kLeft.decl, &kRight.decl, &kCompareMessage.decl};

// `assert.eq` when `want_equal`, `assert.ne` otherwise.
DiagResult<Value> compare(Args& args, bool want_equal) {
  SELVO_TRY(Value left, take(args, kLeft));
  SELVO_TRY(Value right, take(args, kRight));
  SELVO_TRY(std::optional<Str> message, take(args, kCompareMessage));
  SELVO_CHECK(finish_call(args));
  if (ops::equal(left, right) == want_equal) return Value();
  std::string prefix = want_equal ? "equality assertion failed: " : "inequality assertion failed: ";
  if (message) return fail(args, prefix + message->str());
  return fail(args, prefix + "value " + repr(left) + (want_equal ? " was not equal to " : " was equal to ") +
                        repr(right));
}

DiagResult<Value> assert_eq_call(Engine&, const Context&, Args& args) { return compare(args, true); }
DiagResult<Value> assert_ne_call(Engine&, const Context&, Args& args) { return compare(args, false); }

void define_assert_scope(Scope& scope) {
  scope.bind_native_func(kAssertEq);
  scope.bind_native_func(kAssertNe);
}

// ---- panic ----------------------------------------------------------------------------

constexpr Variadic<Value> kPanicValues{"values", "The values to panic with and display to the user."};
constexpr const ParamDecl* kPanicParams[] = {&kPanicValues.decl};
constexpr std::string_view kPanicKeywords[] = {"error"};

DiagResult<Value> panic_call(Engine&, const Context&, Args& args) {
  SELVO_TRY(std::vector<Value> values, take(args, kPanicValues));
  SELVO_CHECK(finish_call(args));
  std::string message = "panicked";
  for (std::size_t i = 0; i < values.size(); ++i) {
    message += i == 0 ? " with: " : ", ";
    message += values[i].is(Kind::Str) ? values[i].as_str().str() : repr(values[i]);
  }
  return fail(args, std::move(message));
}


// ---- eval -----------------------------------------------------------------------------

constexpr Positional<Str> kEvalSource{"source", "A string of Selvo code to evaluate."};
constexpr NamedOr<EvalMode> kMode{
    "mode",
    "The syntactical mode in which the string is parsed.\n\n"
    "```example\n#eval(\"= Heading\", mode: \"markup\")\n#eval(\"1_2^3\", mode: \"math\")\n```",
    [] { return Value::from_str(Str("code")); }};
constexpr NamedOr<Dict> kScope{
    "scope",
    "A scope of definitions that are made available.\n\n"
    "```example\n#eval(\"x + 1\", scope: (x: 2)) \\\n"
    "#eval(\n  \"abc/xyz\",\n  mode: \"math\",\n  scope: (\n    abc: $a + b + c$,\n"
    "    xyz: $x + y + z$,\n  ),\n)\n```",
    [] { return Value::from_dict(Dict()); }};
constexpr const ParamDecl* kEvalParams[] = {&kEvalSource.decl, &kMode.decl, &kScope.decl};

DiagResult<Value> eval_call(Engine& engine, const Context&, Args& args) {
  SELVO_TRY(Spanned<Str> source, take_spanned(args, kEvalSource));
  SELVO_TRY(EvalMode mode, take(args, kMode));
  SELVO_TRY(Dict definitions, take(args, kScope));
  SELVO_CHECK(finish_call(args));

  Scope scope;
  for (const auto& [name, value] : definitions) {
    Binding binding;
    binding.value = value;
    binding.span = source.span;
    scope.bind(name, std::move(binding));
  }
  if (engine.routines == nullptr || engine.routines->eval_string == nullptr) {
    utils::fault("eval without a string-evaluation routine");
  }
  return engine.routines->eval_string(*engine.routines, engine.world, engine.sink, source.v,
                                      source.span, mode, scope);
}

}  // namespace

constinit const NativeFuncData kAssert{
    .call = &assert_call,
    .name = "assert",
    .title = "Assert",
    .docs = "Ensures that a condition is fulfilled.\n\n"
            "Fails with an error if the condition is not fulfilled. Does not produce any\n"
            "output in the document.\n\n"
            "If you wish to test equality between two values, see [`assert.eq`]($assert.eq)\n"
            "and [`assert.ne`]($assert.ne).\n\n"
            "```example\n#assert(1 < 2, message: \"math broke\")\n```",
    .source_file = kSource,
    .path = "assert",
    .params = kAssertParams,
    .returns = &returns_none,
    .define_scope = &define_assert_scope,
};

constinit const NativeFuncData kAssertEq{
    .call = &assert_eq_call,
    .name = "eq",
    .title = "Assert Equal",
    .docs = "Ensures that two values are equal.\n\n"
            "Fails with an error if the first value is not equal to the second. Does\n"
            "not produce any output in the document.\n\n"
            "```example\n#assert.eq(10, 10)\n```",
    .source_file = kSource,
    .path = "assert::eq",
    .params = kCompareParams,
    .returns = &returns_none,
};

constinit const NativeFuncData kAssertNe{
    .call = &assert_ne_call,
    .name = "ne",
    .title = "Assert Not Equal",
    .docs = "Ensures that two values are not equal.\n\n"
            "Fails with an error if the first value is equal to the second. Does not\n"
            "produce any output in the document.\n\n"
            "```example\n#assert.ne(3, 4)\n```",
    .source_file = kSource,
    .path = "assert::ne",
    .params = kCompareParams,
    .returns = &returns_none,
};

constinit const NativeFuncData kPanic{
    .call = &panic_call,
    .name = "panic",
    .title = "Panic",
    .docs = "Fails with an error.\n\n"
            "Arguments are displayed to the user (not rendered in the document) as\n"
            "strings, converting with `repr` if necessary.\n\n"
            "# Example\n"
            "The code below produces the error `panicked with: \"this is wrong\"`.\n"
            "```typ\n#panic(\"this is wrong\")\n```",
    .keywords = kPanicKeywords,
    .source_file = kSource,
    .path = "panic",
    .params = kPanicParams,
    // Never returns: its return information is the empty union.
    .returns = &returns_nothing,
};

constinit const NativeFuncData kEval{
    .call = &eval_call,
    .name = "eval",
    .title = "Evaluate",
    .docs = "Evaluates a string as Selvo code.\n\n"
            "This function should only be used as a last resort.\n\n"
            "```example\n#eval(\"1 + 1\") \\\n#eval(\"(1, 2, 3, 4)\").len() \\\n"
            "#eval(\"*Markup!*\", mode: \"markup\") \\\n```",
    .source_file = kSource,
    .path = "eval",
    .params = kEvalParams,
};

// ---- The mode of eval -------------------------------------------------------------------

namespace {

struct ModeName {
  std::string_view name;
  std::string_view docs;
  EvalMode mode;
};

constexpr ModeName kModes[] = {
    {"markup", "Evaluate as markup, as in a Selvo file.", EvalMode::Markup},
    {"math", "Evaluate as math, as in an equation.", EvalMode::Math},
    {"code", "Evaluate as code, as after a hash.", EvalMode::Code},
};

}  // namespace

CastInfo FromValue<EvalMode>::info() {
  CastInfo info = CastInfo::value(Value::from_str(Str(kModes[0].name)), kModes[0].docs);
  for (std::size_t i = 1; i < std::size(kModes); ++i) {
    info = std::move(info) + CastInfo::value(Value::from_str(Str(kModes[i].name)), kModes[i].docs);
  }
  return info;
}

utils::Expected<EvalMode, HintedString> FromValue<EvalMode>::cast(const Value& value) {
  if (value.is(Kind::Str)) {
    for (const ModeName& mode : kModes) {
      if (value.as_str().view() == mode.name) return mode.mode;
    }
  }
  return utils::unexpected(info().error(value));
}

}  // namespace selvo::library
