// Citation style sources and loaded styles: the cast, the value form, the
// memoised loading and the identity hashes.

#include "selvo/library/model/csl.hpp"

#include <array>
#include <mutex>

#include <fmt/format.h>

#include "csl/style.hpp"
#include "csl_reader.hpp"
#include "selvo/library/engine.hpp"
#include "selvo/library/foundations/bytes.hpp"
#include "selvo/library/foundations/str.hpp"
#include "selvo/library/foundations/symbol.hpp"
#include "selvo/utils/memo.hpp"

namespace selvo::library {
namespace {

// Mixed into the two kinds of style hash so that a built-in style never
// hashes like a style read from data.
constexpr std::uint64_t kArchivedTag = 0x6373'6c2d'6172'6368;  // "csl-arch"
// Must stay different from the tag above, since the two hashes are otherwise built from unrelated
// inputs, a number and a data hash.
constexpr std::uint64_t kDataTag = 0x6373'6c2d'6461'7461;      // "csl-data"

// Whether a text names a file rather than a style: the last component of
// the text read as a slash-separated path is an ordinary name with an
// extension (a "." past its first character).
bool names_file(std::string_view text) {
  // Keeps the latest component that is neither empty nor ".", so trailing slashes do not matter:
  // "a/b.csl/" leaves "b.csl".
  std::string_view last;
  std::size_t start = 0;
  // After the last component `start` becomes size + 1, which ends the loop; an empty text runs
  // through once and leaves `last` empty.
  while (start <= text.size()) {
    std::size_t end = text.find('/', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view component = text.substr(start, end - start);
    if (!component.empty() && component != ".") last = component;
    start = end + 1;
  }
  // Searching from position 1 ignores a leading dot: "b.csl" has one at 1 and names a file, while
  // "ieee" and ".csl" have none there and are read as style names.
  return last != ".." && last.size() > 1 && last.find('.', 1) != std::string_view::npos;
}

}  // namespace

// ---- Sources ---------------------------------------------------------------------

utils::Expected<CslSource, HintedString> CslSource::from_value(const Value& value) {
  const bool textual = value.is(Kind::Str) || value.is(Kind::Symbol);
  const std::string_view text = !textual              ? std::string_view()
                                : value.is(Kind::Str) ? std::string_view(value.as_str())
                                                      : value.as_symbol().get();
  // Values that are neither strings nor symbols take this way too, so the data source cast decides
  // whether they are acceptable.
  if (!textual || names_file(text)) {
    SELVO_TRY(auto source, FromValue<DataSource>::cast(value));
    return CslSource(std::move(source));
  }
  std::optional<Str> deprecation;
  // Looked up before the style itself, because a deprecated name may or may not still resolve. If
  // it does, the notice travels with the source and becomes a warning on load; if not, the notice
  // is the error.
  if (const auto replacement = BuiltinStyle::deprecated_replacement(text)) {
    deprecation = Str(
        fmt::format("style {} has been deprecated in favor of {}", str::repr(text), str::repr(*replacement)));
  }
  const std::optional<BuiltinStyle> style = BuiltinStyle::by_name(text);
  if (style) return CslSource(Named{*style, std::move(deprecation)});
  if (deprecation) return utils::unexpected(HintedString{std::string(*deprecation), {}});
  return utils::unexpected(HintedString{fmt::format("unknown style: {}", text), {}});
}

const CastInfo& CslSource::input() {
  // Built on the first call and then shared, so the returned reference stays valid. The first name
  // of a style is described by its display name, and the others as aliases of that first name.
  static const CastInfo info = [] {
    CastInfo out = FromValue<DataSource>::info();
    for (std::size_t number = 0; number < BuiltinStyle::kCount; ++number) {
      const BuiltinStyle style = BuiltinStyle::from_number(number);
      const std::span<const std::string_view> names = style.names();
      out = std::move(out) + CastInfo::value(Value::from_str(Str(names[0])), style.display_name());
      for (std::string_view alias : names.subspan(1)) {
        out = std::move(out) +
              CastInfo::value(Value::from_str(Str(alias)), fmt::format("A short alias of `{}`", names[0]));
      }
    }
    return out;
  }();
  return info;
}

Value CslSource::into_value() const {
  // The canonical name: an alias here could be a deprecated one, and
  // casting the value again would warn about a name the user never wrote.
  if (const Named* named = as_named()) return Value::from_str(Str(named->style.names().front()));
  return as_data()->into_value();
}

Value into_value(const CslSource& source) { return source.into_value(); }

// The deprecation notice is part of the hash, so the same style reached by a deprecated name and
// by a current one gives different sources.
void hash_into(utils::StableHasher& hasher, const CslSource& source) {
  hasher.write_usize(source.variant_.index());
  if (const CslSource::Named* named = source.as_named()) {
    hasher.write_usize(named->style.number());
    hash_into(hasher, named->deprecation);
  } else {
    hash_into(hasher, *source.as_data());
  }
}

// ---- Loaded styles -----------------------------------------------------------------

CslStyle CslStyle::from_archived(BuiltinStyle style) {
  // One flag and one slot per built-in style, so each is decoded on first use only and concurrent
  // callers wait for that one load. The slot may be read without a lock afterwards because
  // call_once orders the write before every return.
  static std::array<std::once_flag, BuiltinStyle::kCount> once;
  static std::array<std::shared_ptr<const Shared>, BuiltinStyle::kCount> loaded;
  const std::size_t number = style.number();
  std::call_once(once[number], [&] {
    utils::StableHasher hasher;
    hasher.write_usize(kArchivedTag);
    // The number alone identifies a built-in style, so its contents need not be hashed.
    hasher.write_usize(number);
    loaded[number] = std::make_shared<const Shared>(Shared{hasher.finish128(), style.get()});
  });
  return CslStyle(loaded[number]);
}

// Keyed by the data's hash, so equal bytes are parsed once while they stay
// cached; failures are kept like successes.
utils::Expected<CslStyle, LoadError> CslStyle::from_data(const Bytes& data) {
  using Result = utils::Expected<CslStyle, LoadError>;
  // Allocated once and not freed, so the cache can still be used while other static objects are
  // being destroyed at exit.
  static auto& cache = *new utils::MemoCache<Result>;
  const utils::Hash128 data_hash = data.hash();
  return cache.call(data_hash, [&]() -> Result {
    const std::span<const std::uint8_t> bytes = data.as_slice();
    const std::string_view raw(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    // A result that tests true means invalid text; the check comes before the reader gets the
    // bytes as a string.
    if (validate_utf8(bytes)) return utils::unexpected(LoadError::invalid_utf8(raw));
    auto style = read_csl_style(raw);
    if (!style.has_value()) {
      return utils::unexpected(
          LoadError::make(ErrorPosition::unknown(), "failed to load CSL style", style.error()));
    }
    // Reading and compiling are separate steps that can each fail. Both report the same message
    // with an unknown position and differ in the attached cause.
    auto compiled = csl::compile_style((*style)->root());
    if (!compiled.has_value()) {
      return utils::unexpected(
          LoadError::make(ErrorPosition::unknown(), "failed to load CSL style", compiled.error()));
    }
    utils::StableHasher hasher;
    hasher.write_usize(kDataTag);
    // The identity comes from the raw bytes and not from the compiled style, so two files that
    // differ only in spacing count as different styles.
    hasher.write(&data_hash, sizeof data_hash);
    return CslStyle(std::make_shared<const Shared>(Shared{hasher.finish128(), std::move(compiled).value()}));
  });
}

DiagResult<CslStyleField> CslStyle::load(Engine& engine, Spanned<CslSource> source) {
  if (const CslSource::Named* named = source.v.as_named()) {
    if (named->deprecation) engine.sink.warn(SourceDiagnostic::warning(source.span, *named->deprecation));
    // `named` points into `source.v`, so the style has to be fetched before the next line moves
    // the source away.
    CslStyle style = from_archived(named->style);
    return CslStyleField{std::move(source.v), std::move(style)};
  }
  SELVO_TRY(auto loaded,
      library::load(Spanned<DataSource>{*source.v.as_data(), source.span}, engine.world));
  // Parsing is shared between equal data, but a failure is reported through `loaded`, so the
  // cached error is tied to the source of this particular call.
  auto style = from_data(loaded.data);
  if (!style.has_value()) return utils::unexpected(loaded.report(style.error()));
  return CslStyleField{std::move(source.v), std::move(style).value()};
}

// Hashes the identity fixed at load time, which makes the cost independent of the style's size.
void hash_into(utils::StableHasher& hasher, const CslStyle& style) {
  const utils::Hash128 hash = style.hash();
  hasher.write(&hash, sizeof hash);
}

const CslStyleField& default_bibliography_style() {
  // Source and loaded style must name the same built-in style. There is no deprecation notice, as
  // nobody wrote this name and no warning is due.
  static const CslStyleField style{CslSource(CslSource::Named{BuiltinStyle::ieee(), std::nullopt}),
                                   CslStyle::from_archived(BuiltinStyle::ieee())};
  return style;
}

}  // namespace selvo::library
