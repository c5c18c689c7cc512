// The data readers and encoders as functions of the language (declared in
// tools/natives/loading.txt): each loads its source, runs its reader and
// reports a failure inside the data where it can.

#include "selvo/library/engine.hpp"
#include "selvo/library/foundations/args.hpp"
#include "selvo/library/foundations/data_source.hpp"
#include "selvo/library/foundations/kind_casts.hpp"
#include "selvo/library/foundations/native.hpp"
#include "selvo/library/foundations/scope.hpp"
#include "selvo/library/foundations/str.hpp"
#include "selvo/library/foundations/ty.hpp"
#include "selvo/library/loading/loading.hpp"

namespace selvo::library {

#include "loading_natives.inc"

namespace {

using ReadFn = utils::Expected<Value, LoadError> (*)(std::string_view);

// The common path of the text formats. The loaded source has to outlive the reader's run, since
// its report method turns the reader's error into diagnostics.
DiagResult<Value> load_and_read(const CallSite& call, const Spanned<DataSource>& source, ReadFn read) {
  SELVO_TRY(auto loaded, load(source, call.engine.world));
  auto value = read(loaded.text());
  if (!value) return utils::unexpected(loaded.report(value.error()));
  return std::move(value).value();
}

DiagResult<Value> encode_failed(Span span, std::string_view format, std::string_view message) {
  std::string text = "failed to encode value as ";
  // Gives, for example, "failed to encode value as TOML (message)", placed at the span of the
  // encoded argument.
  text.append(format).append(" (").append(message).append(")");
  return utils::unexpected(error_at_span(span, SharedString(text)));
}

// Serves the encoders that produce text; CBOR produces bytes and so calls encode_failed itself.
DiagResult<Value> encoded_text(Span span, std::string_view format,
                               utils::MessageResult<std::string> out) {
  if (!out) return encode_failed(span, format, out.error());
  return Value::from_str(Str(std::move(out).value()));
}

// Goes through the steps of load_and_read itself because it needs the loaded text once more after
// a failure, for the hint.
DiagResult<Value> loading_json(const CallSite& call, Spanned<DataSource> source) {
  SELVO_TRY(auto loaded, load(source, call.engine.world));
  auto value = loading::read_json(loaded.text());
  if (value) return std::move(value).value();
  DiagList errors = loaded.report(value.error());
  // read_json refuses every text that starts with this mark, so the hint goes with that failure
  // and no other. It is put on the first diagnostic, which means report must have given at least
  // one.
  if (loading::has_json_bom(loaded.text())) errors.make_mut().front().hint("JSON requires UTF-8 without a BOM");
  return utils::unexpected(std::move(errors));
}

DiagResult<Value> loading_yaml(const CallSite& call, Spanned<DataSource> source) {
  return load_and_read(call, source, &loading::read_yaml);
}

DiagResult<Value> loading_toml(const CallSite& call, Spanned<DataSource> source) {
  return load_and_read(call, source, &loading::read_toml);
}

DiagResult<Value> loading_cbor(const CallSite& call, Spanned<DataSource> source) {
  SELVO_TRY(auto loaded, load(source, call.engine.world));
  auto value = loading::read_cbor(loaded.text());
  // read_cbor gives its errors without a position, and the data is not text, so the failure goes
  // through the helper for binary data.
  if (!value) return utils::unexpected(load_err_in_binary(value.error(), loaded.source, loaded.text()));
  return std::move(value).value();
}

DiagResult<Value> loading_xml(const CallSite& call, Spanned<DataSource> source) {
  return load_and_read(call, source, &loading::read_xml);
}

DiagResult<Value> loading_csv(const CallSite& call, Spanned<DataSource> source, Spanned<Value> delimiter,
                              Spanned<Value> row_type) {
  // Both options are checked before the source is loaded, so a wrong option is reported without a
  // load.
  const Value& d = delimiter.v;
  // The kind is checked ahead of the cast, so that any other kind gets the error that asks for a
  // string.
  if (!d.is(Kind::Str) && !d.is(Kind::Symbol)) {
    return utils::unexpected(error_at_span(delimiter.span, CastInfo::of(Kind::Str).error(d)));
  }
  auto c = FromValue<Char>::cast(d);
  if (!c) return utils::unexpected(error_at_span(delimiter.span, c.error()));
  // read_csv takes the delimiter as a single char. ";" (0x3B) passes; "·" (0xB7) is refused,
  // because it takes two bytes in UTF-8 and could not be matched as one.
  if (c->code >= 0x80) {
    return utils::unexpected(error_at_span(delimiter.span, SharedString("delimiter must be an ASCII character")));
  }
  const Value& r = row_type.v;
  if (!r.is(Kind::Type)) return utils::unexpected(error_at_span(row_type.span, CastInfo::of(Kind::Type).error(r)));
  loading::RowType rows = loading::RowType::Array;
  if (r.as_type() == Type::of(Kind::Dict)) {
    rows = loading::RowType::Dict;
  } else if (r.as_type() != Type::of(Kind::Array)) {
    return utils::unexpected(error_at_span(row_type.span, SharedString("expected `array` or `dictionary`")));
  }
  SELVO_TRY(auto loaded, load(source, call.engine.world));
  auto value = loading::read_csv(loaded.text(), static_cast<char>(c->code), rows);
  if (!value) return utils::unexpected(loaded.report(value.error()));
  return std::move(value).value();
}

DiagResult<Value> loading_read(const CallSite& call, Spanned<Value> path, Spanned<Value> encoding) {
  const CastInfo path_info = FromValue<PathOrStr>::info();
  // Bytes are refused here, before the cast to DataSource, and both failures use the message for a
  // path or string.
  if (path.v.is(Kind::Bytes)) return utils::unexpected(error_at_span(path.span, path_info.error(path.v)));
  auto source = FromValue<DataSource>::cast(path.v);
  if (!source) return utils::unexpected(error_at_span(path.span, path_info.error(path.v)));
  // A none encoding asks for the raw bytes. Any other value has to be exactly the string "utf8";
  // "utf-8" and "UTF8" are refused.
  const bool text = !encoding.v.is(Kind::None);
  if (text && !(encoding.v.is(Kind::Str) && encoding.v.as_str() == "utf8")) {
    const CastInfo info =
        CastInfo::value(Value::from_str(Str("utf8")), "The Unicode UTF-8 encoding.") + CastInfo::of(Kind::None);
    return utils::unexpected(error_at_span(encoding.span, info.error(encoding.v)));
  }
  SELVO_TRY(auto loaded, load(Spanned<DataSource>{std::move(source).value(), path.span}, call.engine.world));
  // Returns before the UTF-8 check below, so data that is not text can be read this way.
  if (!text) return Value::from_bytes(loaded.data);
  auto str = loaded.data.to_str();
  if (!str) return utils::unexpected(loaded.report(LoadError::invalid_utf8(loaded.text())));
  return Value::from_str(std::move(str).value());
}

DiagResult<Value> json_encode(const CallSite&, Spanned<Value> value, bool pretty) {
  return encoded_text(value.span, "JSON", loading::encode_json(value.v, pretty));
}

DiagResult<Value> yaml_encode(const CallSite&, Spanned<Value> value) {
  return encoded_text(value.span, "YAML", loading::encode_yaml(value.v));
}

// A TOML document is a table at its top level, so this encoder takes a Dict where the others take
// any value.
DiagResult<Value> toml_encode(const CallSite&, Spanned<Dict> value, bool pretty) {
  return encoded_text(value.span, "TOML", loading::encode_toml(value.v, pretty));
}

DiagResult<Value> cbor_encode(const CallSite&, Spanned<Value> value) {
  auto out = loading::encode_cbor(value.v);
  if (!out) return encode_failed(value.span, "CBOR", out.error());
  return Value::from_bytes(Bytes(std::move(out).value()));
}

}  // namespace

}  // namespace selvo::library
