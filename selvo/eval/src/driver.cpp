// The compile driver's services: the report for a main file that cannot be
// read, and the routines of the table that the evaluator does not serve
// (realization is `selvo::realize`'s).

#include <string>
#include <utility>

#include "rules.hpp"
#include "selvo/eval/eval.hpp"
#include "selvo/html/module.hpp"
#include "selvo/library/file_error.hpp"
#include "selvo/library/foundations/content.hpp"
#include "selvo/library/foundations/native_rules.hpp"
#include "selvo/realize/realize.hpp"
#include "selvo/syntax/path.hpp"

namespace selvo::eval {

DiagList hint_invalid_main_file(Tracked<World> world, const library::FileError& error,
                                FileId main) {
  library::SourceDiagnostic diag =
      library::SourceDiagnostic::error(Span::detached(), std::string_view(error.to_string()));
  if (std::holds_alternative<library::FileError::InvalidUtf8>(error.variant())) {
    const syntax::RootedPath& path = main.get();
    std::optional<std::string_view> extension = path.vpath().extension();
    // Compared byte for byte: "SVO" counts as another extension.
    if (extension != std::optional<std::string_view>("svo")) {
      if (extension) {
        diag.hint("a file with the `." + std::string(*extension) +
                  "` extension is not usually a Selvo file");
      } else {
        diag.hint(std::string_view("a file without an extension is not usually a Selvo file"));
      }
      const FileId svo =
          FileId::create(syntax::RootedPath(path.root(), path.vpath().with_extension("svo")));
      if (world.source(svo).has_value()) {
        diag.hint(std::string_view("check if you meant to use the `.svo` extension instead"));
      }
    }
  }
  return DiagList{std::move(diag)};
}

library::NativeRuleMap library_rules() {
  // Without paged layout (which fills the slot with its own map) the
  // library's rules and the HTML target's make the map.
  library::NativeRuleMap map;
  selvo::html::rules::register_rules(map);
  return map;
}

void fill_driver_routines(RoutineTable& table) {
  table.library_rules = &library_rules;
  table.realize = &realize::realize;
  table.html_module = &selvo::html::module;
  table.html_mathml_body = &selvo::html::rules::html_mathml_body;
  table.html_span_filled = &selvo::html::rules::html_span_filled;
}

}  // namespace selvo::eval
