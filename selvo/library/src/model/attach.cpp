// The constructors of the files a document carries: `pdf.attach` (the
// path as written and as resolved, and the data given or read through the
// world) and `asset`.

#include <utility>

#include "selvo/library/model/attach_path.hpp"

#include "selvo/library/elements/model/asset_elem.hpp"
#include "selvo/library/elements/pdf/attach_elem.hpp"
#include "selvo/library/engine.hpp"
#include "selvo/library/foundations/args.hpp"
#include "selvo/library/foundations/data_source.hpp"
#include "selvo/library/foundations/kind_casts.hpp"
#include "selvo/library/foundations/native.hpp"
#include "selvo/library/model/given_fields.hpp"

namespace selvo::library {

namespace pdf {

DiagResult<Content> AttachElem::construct(Engine& engine, Args& args) {
  SELVO_TRY(Spanned<PathOrStr> path, args.expect_spanned<PathOrStr>("path"));
  auto rooted = path.v.resolve_if_some(path.span.id());
  if (!rooted) return utils::unexpected(error_at_span(path.span, rooted.error()));
  AttachPath where{path.v, Str(rooted->vpath().text_without_slash())};
  SELVO_TRY(std::optional<Bytes> given, args.eat<Bytes>());
  Bytes data;
  if (given) {
    // Given data is used as it is: the file need not exist.
    data = std::move(*given);
  } else {
    SELVO_TRY(Loaded loaded, load(Spanned<DataSource>{DataSource(path.v), path.span}, engine.world));
    data = std::move(loaded.data);
  }
  SELVO_TRY(Styles named, kVtable.set(engine, args));
  Content out = Content::pack(AttachElem{.path = std::move(where), .data = std::move(data)});
  model::store_given(out, named);
  return out;
}

}  // namespace pdf

namespace model {

DiagResult<Content> AssetElem::construct(Engine&, Args& args) {
  SELVO_TRY(BundlePath path, args.expect<BundlePath>("path"));
  SELVO_TRY(Spanned<Value> data, args.expect_spanned<Value>("data"));
  Bytes bytes;
  if (data.v.is(Kind::Bytes)) {
    bytes = data.v.as_bytes();
  } else if (data.v.is(Kind::Str) || data.v.is(Kind::Symbol)) {
    SELVO_TRY(Str text, at_span(FromValue<Str>::cast(data.v), data.span));
    bytes = Bytes(utils::SharedString(text.view()));
  } else {
    return utils::unexpected(
        error_at_span(data.span, (CastInfo::of(Kind::Str) + CastInfo::of(Kind::Bytes)).error(data.v)));
  }
  return Content::pack(AssetElem{.path = std::move(path), .data = std::move(bytes)});
}

}  // namespace model
}  // namespace selvo::library
