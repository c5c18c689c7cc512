// Data sources: the cast, the value form and the hash.

#include "selvo/library/foundations/data_source.hpp"

#include "selvo/library/engine.hpp"
#include "selvo/library/file_error.hpp"
#include "selvo/library/foundations/kind_casts.hpp"

namespace selvo::library {

Value DataSource::into_value() const {
  if (const Bytes* bytes = as_bytes()) return Value::from_bytes(*bytes);
  const PathOrStr& path = std::get<PathOrStr>(value_);
  if (const syntax::RootedPath* rooted = path.rooted()) return path_value(*rooted);
  return Value::from_str(Str(*path.text()));
}

void hash_into(utils::StableHasher& hasher, const DataSource& source) {
  hasher.write_usize(source.value_.index());
  if (const Bytes* bytes = source.as_bytes()) {
    hash_into(hasher, *bytes);
    return;
  }
  const PathOrStr& path = std::get<PathOrStr>(source.value_);
  hasher.write_usize(path.rooted() != nullptr ? 0 : 1);
  if (const syntax::RootedPath* rooted = path.rooted()) {
    hash_into(hasher, *rooted);
  } else {
    hash_into(hasher, std::string_view(*path.text()));
  }
}

CastInfo FromValue<DataSource>::info() { return FromValue<PathOrStr>::info() + CastInfo::of(Kind::Bytes); }

bool FromValue<DataSource>::castable(const Value& value) {
  return value_as_path(value) != nullptr || value.is(Kind::Str) || value.is(Kind::Symbol) ||
         value.is(Kind::Bytes);
}

utils::Expected<DataSource, HintedString> FromValue<DataSource>::cast(const Value& value) {
  if (value.is(Kind::Bytes)) return DataSource(value.as_bytes());
  if (!castable(value)) return utils::unexpected(info().error(value));
  SELVO_TRY(auto path, FromValue<PathOrStr>::cast(value));
  return DataSource(std::move(path));
}

DiagResult<Loaded> load(const Spanned<DataSource>& source, const Tracked<World>& world) {
  const Span span = source.span;
  if (const Bytes* bytes = source.v.as_bytes()) return Loaded{{span, std::nullopt}, *bytes};
  const PathOrStr& path = *source.v.as_path();
  auto rooted = path.resolve_if_some(span.id());
  if (!rooted) return utils::unexpected(error_at_span(span, rooted.error()));
  const FileId id = FileId::create(std::move(rooted).value());
  auto data = world.file(id);
  if (!data) {
    DiagList errors = error_at_span(span, SharedString(data.error().to_string()));
    // Only a text can be meant as a web address; the test is case-sensitive.
    if (const std::string* text = path.text();
        text != nullptr && (text->starts_with("http://") || text->starts_with("https://"))) {
      errors.make_mut().front().hint("network access is not supported");
    }
    return utils::unexpected(std::move(errors));
  }
  return Loaded{{span, id}, std::move(data).value()};
}

DiagResult<std::vector<Loaded>> load(const Spanned<OneOrMultiple<DataSource>>& sources,
                                     const Tracked<World>& world) {
  std::vector<Loaded> out;
  out.reserve(sources.v.items.size());
  for (const DataSource& source : sources.v.items) {
    SELVO_TRY(auto loaded, load(Spanned<DataSource>{source, sources.span}, world));
    out.push_back(std::move(loaded));
  }
  return out;
}

}  // namespace selvo::library
