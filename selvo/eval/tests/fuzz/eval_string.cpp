// Evaluating any text in any mode must end in a value or diagnostics: never
// a crash, a hang or a fault. The first byte picks the mode.
#include <cstddef>
#include <cstdint>
#include <new>
#include <string_view>

#include "selvo/eval/eval.hpp"
#include "selvo/library/foundations/natives.hpp"
#include "selvo/library/foundations/types.hpp"
#include "selvo/utils/memo.hpp"
#include "support/fake_world.hpp"

namespace {

using namespace selvo;
using namespace selvo::library;

const Scope& globals() {
  static const Scope* scope = [] {
    auto* built = new Scope(Scope::library());
    built->bind_native_func(kTypeConstruct);
    built->bind_native_func(kAssert);
    built->bind_native_func(kPanic);
    built->bind_native_type(Type::of(Kind::Str));
    built->bind_native_type(Type::of(Kind::Array));
    built->bind_native_type(Type::of(Kind::Dict));
    built->bind_native_type(Type::of(Kind::Label));
    return built;
  }();
  return *scope;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  static const FileId file = FileId::create(syntax::RootedPath(
      syntax::VirtualRoot::project(), syntax::VirtualPath::create("/fuzz.svo").value()));
  static const RoutineTable routines{};
  static const eval::StdLib library =
      eval::StdLib::make(LibraryScopes{&globals(), &globals(), nullptr}, &routines);
  const EvalMode mode = data[0] % 2 == 0 ? EvalMode::Code : EvalMode::Markup;
  std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);

  testing::FakeWorld world(file);
  Introspector introspector;
  Sink sink;
  Context context;
  eval::SpanMapping mapping{file, syntax::SpanMapper{text.size(), {{0, 0}}}, Span::detached()};
  try {
    (void)eval::eval_string(library, utils::Tracked<World>(world), utils::TrackedMut<Sink>(sink),
                            utils::Tracked<Introspector>(introspector), context, text,
                            eval::TextSpans(mapping), mode, Scope());
  } catch (const std::bad_alloc&) {
    // Huge repeats are the document's fault; the render boundary reports them.
  }
  // Keeps the caches from growing over the run.
  utils::evict(0);
  return 0;
}
