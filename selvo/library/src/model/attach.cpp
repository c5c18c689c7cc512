// The constructor of `pdf.attach`: the path as written and as resolved,
// and the data given or read through the world.

#include <utility>

#include "selvo/library/model/attach_path.hpp"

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
}  // namespace selvo::library
