#pragma once
// The table of routines through which the library reaches the subsystems
// that build on it (the evaluator above all), so that it does not depend on
// them. The compile driver fills one static table; tests fill their own.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "selvo/library/diag.hpp"
#include "selvo/library/layout/size.hpp"
#include "selvo/utils/memo.hpp"

namespace selvo::library {

class Args;
class Arenas;
class Closure;
class Color;
class Content;
struct Length;
class Frame;
class Func;
class Introspector;
struct LayoutRegion;
class Locator;
class Module;
class NativeRuleMap;
struct Pair;
class RealizeMode;
class Route;
class Scope;
class Sink;
class SplitLocator;
class StyleChain;
class Value;
class World;
struct Context;
struct Engine;

// The syntactical mode in which a string is evaluated.
enum class EvalMode : std::uint8_t { Markup = 0, Math = 1, Code = 2 };

// The slots in the order of the table: the show-rule map, string
// evaluation, closure calls, realization, frame layout and the three of the
// HTML target. A subsystem that is not built yet leaves its slot empty.
struct RoutineTable {
  // The built-in show rules: the library's own, then those of paged layout
  // and of the HTML target. The library builder calls it once.
  NativeRuleMap (*library_rules)() = nullptr;

  // Calls a closure: matches the arguments to its parameters and evaluates
  // its body with the engine's world, introspector, traced span, sink and
  // route. `func` is the function value that holds `closure`.
  DiagResult<Value> (*eval_closure)(const Func& func, const Closure& closure, Engine& engine,
                                    const Context& context, Args args) = nullptr;

  // eval_closure with positional values alone, as library code calls (a
  // `map` calls its mapper once per item): what eval_closure with the list
  // of those values answers, without making the list when the call does
  // not need it. Empty: such calls go through eval_closure.
  DiagResult<Value> (*eval_closure_with_values)(const Func& func, const Closure& closure,
                                                Engine& engine, const Context& context,
                                                std::span<const Value> values) = nullptr;

  // Parses `text` in `mode` and evaluates it with `scope` as its only outer
  // scope, one level below `route`, seeing `introspector` and `context`;
  // warnings go into `sink`. `span` is where the text came from. The route
  // carries the caller's depth, so that a text that evaluates itself again
  // meets the call depth limit.
  DiagResult<Value> (*eval_string)(const RoutineTable& routines, utils::Tracked<World> world,
                                   utils::TrackedMut<Sink> sink, utils::Tracked<Route> route,
                                   utils::Tracked<Introspector> introspector,
                                   const Context& context, std::string_view text, Span span,
                                   EvalMode mode, const Scope& scope) = nullptr;

  // Realizes `content` under `styles` with the library's built-in rules:
  // the flat list of pairs that layout consumes, borrowing from `arenas`
  // and from the caller's content and chain.
  DiagResult<std::vector<Pair>> (*realize)(RealizeMode mode, Engine& engine, SplitLocator& locator,
                                           Arenas& arenas, const Content& content,
                                           StyleChain styles) = nullptr;

  // Lays `content` out as the layout engine's frame layout does and answers
  // the frame's size, for `measure`: into one region that is `width` by
  // `height` (infinite where absent; em parts at the context's font size)
  // without expansion, for paged output, with a locator in measurement mode
  // anchored at the context's location and the call's `span`. The context
  // has both styles and a location.
  DiagResult<Size> (*measure)(Engine& engine, const Context& context, Span span,
                              const Content& content, const std::optional<Length>& width,
                              const std::optional<Length>& height) = nullptr;

  // Lays `content` out with `styles` into exactly one frame in `region`.
  DiagResult<Frame> (*layout_frame)(Engine& engine, const Content& content, Locator& locator,
                                    const StyleChain& styles, const LayoutRegion& region) = nullptr;

  // Runs `work(i)` for every index below `count` on the layout engine's
  // threads and returns when all calls have ended, for pure work that may
  // run side by side (empty: the caller runs it in order).
  void (*for_each)(std::size_t count, const std::function<void(std::size_t)>& work) = nullptr;

  // The standard library's `html` module, for a library built with HTML.
  Module (*html_module)() = nullptr;
  // For an HTML element with a MathML tag, its body (none when it has
  // none); no answer for other content.
  std::optional<std::optional<Content>> (*html_mathml_body)(const Content& content,
                                                            const StyleChain& styles) = nullptr;
  // `content` in an HTML span filled with `fill`.
  Content (*html_span_filled)(Content content, const Color& fill) = nullptr;
};

}  // namespace selvo::library
