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

DiagResult<Loaded> DataSource::load(Engine& engine, Span span) const {
  if (const Bytes* bytes = as_bytes()) return Loaded{DataOrigin{span, std::nullopt}, *bytes};
  const PathOrStr& path = std::get<PathOrStr>(value_);
  auto resolved = path.resolve_if_some(span.id());
  if (!resolved.has_value()) return utils::unexpected(error_at_span(span, resolved.error()));
  const FileId file = FileId::create(std::move(resolved).value());
  FileResult<Bytes> read = engine.world.file(file);
  if (!read.has_value()) {
    SourceDiagnostic error = SourceDiagnostic::error(span, read.error().to_string());
    const std::string* text = path.text();
    if (text != nullptr && (text->starts_with("http://") || text->starts_with("https://"))) {
      error.hint("network access is not supported");
    }
    return utils::unexpected(DiagList{std::move(error)});
  }
  return Loaded{DataOrigin{span, file}, std::move(read).value()};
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
  auto path = FromValue<PathOrStr>::cast(value);
  if (!path.has_value()) return utils::unexpected(std::move(path).error());
  return DataSource(std::move(path).value());
}

}  // namespace selvo::library
