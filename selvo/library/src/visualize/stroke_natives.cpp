// The stroke type, declared in tools/natives/stroke.txt.

#include "selvo/library/visualize/stroke_natives.hpp"

#include "selvo/library/foundations/native.hpp"
#include "selvo/library/foundations/scope.hpp"
#include "selvo/library/visualize/stroke_casts.hpp"
#include "selvo/library/visualize/stroke_value.hpp"

namespace selvo::library {
namespace {

// Describes the result by the stroke type record, the same one that `stroke_of` compares against.
CastInfo returns_stroke() { return CastInfo::type(Type(stroke_type_record())); }

}  // namespace

#include "stroke_natives.inc"

namespace {

// Builds a stroke by one of two routes. The first positional argument wins and is cast whole;
// without one, the properties are gathered from named arguments.
DiagResult<Value> stroke_construct(const CallSite&, Args& args) {
  // An existing value is converted whole; named properties are then left
  // for the call to report.
  for (const Arg& arg : args.items) {
    // Named arguments are passed over, not consumed. In `stroke(cap: "round", red)` the loop still
    // reaches `red`, and `cap` stays in `args`.
    if (arg.name) continue;
    SELVO_TRY(std::optional<Stroke<Length>> stroke, args.eat<Stroke<Length>>());
    // Dereferenced without a test, because the loop has just seen a positional argument for `eat`
    // to take.
    return stroke_into_value(std::move(*stroke));
  }
  // Plays the part that `DictTake` has for dictionaries: a callable with the wanted type as
  // template argument, so one `read_stroke` serves both sources and only the error type differs.
  auto take = [&args]<class T>(std::string_view name) { return args.named<T>(name); };
  SELVO_TRY(Stroke<Length> stroke, read_stroke<DiagList>(take));
  return stroke_into_value(std::move(stroke));
}

}  // namespace

// `constinit` requires constant initialization, so this table is ready before any dynamic
// initializer runs. The type and the constructor are given as captureless lambdas, which defer
// those lookups until they are called.
constinit const NativeTypeData kStrokeType{
    .type = [] { return Type(stroke_type_record()); },
    .docs = "Defines how to draw a line.\n\n"
            "A stroke has a _paint_ (a solid color or gradient), a _thickness,_ a line _cap,_ "
            "a line _join,_ a _miter limit,_ and a _dash_ pattern. All of these values are "
            "optional and have sensible defaults.\n\n"
            "# Example\n"
            "```example\n#set line(length: 100%)\n#stack(\n  spacing: 1em,\n"
            "  line(stroke: 2pt + red),\n  line(stroke: (paint: blue, thickness: 4pt, cap: "
            "\"round\")),\n  line(stroke: (paint: blue, thickness: 1pt, dash: \"dashed\")),\n)\n"
            "```\n\n"
            "# Simple strokes\n"
            "You can create a simple solid stroke from a color, a thickness, or a combination "
            "of the two. Specifically, wherever a stroke is expected you can pass any of the "
            "following values:\n\n"
            "- A length specifying the stroke's thickness. The color is inherited, defaulting "
            "to black.\n"
            "- A color to use for the stroke. The thickness is inherited, defaulting to "
            "`{1pt}`.\n"
            "- A stroke combined from color and thickness using the `+` operator as in "
            "`{2pt + red}`.\n\n"
            "For full control, you can also provide a dictionary or a `stroke` object to any "
            "function that expects a stroke. The dictionary's keys may include any of the "
            "parameters for the constructor function, shown below.\n\n"
            "# Fields\n"
            "On a stroke object, you can access any of the fields listed in the constructor "
            "function. For example, `{(2pt + blue).thickness}` is `{2pt}`. Meanwhile, "
            "`{stroke(red).cap}` is `{auto}` because it's unspecified. Fields set to `{auto}` "
            "are inherited.",
    .source_file = "visualize/stroke_natives.cpp",
    .path = "Stroke",
    .constructor = [] { return &kStrokeConstruct; },
};

}  // namespace selvo::library
