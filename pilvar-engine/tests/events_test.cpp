// Engine events as the page receives them: the members of each payload in
// their order, the merged document's number, an empty warning list and null
// image figures, and a failed render's view.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "pilvar/engine/events.hpp"
#include "pilvar/engine/slot.hpp"

namespace pilvar::engine {
namespace events_test {

// ordered_json keeps members in the order they were added, where plain nlohmann::json would sort
// them by name. Comparing this list with a literal one therefore checks the order as well as the
// names.
std::vector<std::string> keys_of(const nlohmann::ordered_json& json) {
  std::vector<std::string> keys;
  for (const auto& item : json.items()) keys.push_back(item.key());
  return keys;
}

// Builds a fresh output on each call: a portrait page, a landscape page and a comma-separated
// table with a header row. Warnings and images are left untouched, which is what the first test
// relies on. The revision is stored inside the output, not beside it as in a Failed outcome.
slot::Outcome ready_outcome(Rev rev) {
  auto output = std::make_shared<RevOutput>();
  output->opened.rev = rev;
  output->rendered.pages = {{595.0, 842.0}, {842.0, 595.0}};
  output->rendered.title = "Report";
  output->rendered.source.kind = core::SourceKind::Table;
  output->rendered.source.table_delimiter = ",";
  output->rendered.source.table_header = true;
  return slot::Outcome{slot::Outcome::Ready{std::move(output)}};
}

TEST(Events, ARenderedEventOfTheMergedDocument) {
  const auto event = events::outcome_event(4, DocKey::merged(), ready_outcome(9), core::Lang::En);
  ASSERT_TRUE(std::holds_alternative<RenderedEvent>(event));
  const nlohmann::ordered_json json = std::get<RenderedEvent>(event).to_json();
  EXPECT_EQ(keys_of(json),
            (std::vector<std::string>{"job", "doc", "rev", "pages", "warnings", "source", "images", "title"}));
  EXPECT_EQ(json["job"], 4);
  EXPECT_EQ(json["doc"], 0);
  EXPECT_EQ(json["rev"], 9);
  // Comparing the dumped text also fixes the member order and the number form: a whole number of
  // points is still written as 595.0.
  EXPECT_EQ(json["pages"].dump(), R"([{"w_pt":595.0,"h_pt":842.0},{"w_pt":842.0,"h_pt":595.0}])");
  EXPECT_EQ(json["warnings"], nlohmann::ordered_json::array());
  EXPECT_TRUE(json["images"].is_null());
  EXPECT_EQ(json["title"], "Report");
  // Source facts that weren't set are written as null, not left out.
  EXPECT_EQ(json["source"].dump(),
            R"({"kind":"Table","detected_encoding":null,"text_style":null,"pretty_json":null,"pretty_xml":null,)"
            R"("table_delimiter":",","table_header":true,"data":null})");
}

TEST(Events, WarningsAreWordedInTheLanguageAndImagesReported) {
  slot::Outcome outcome = ready_outcome(2);
  // Changes a copy of the output, then puts it into the outcome in place of the first one.
  // `output` stays at hand so that the expected warning can be worded from the same record below.
  auto output = std::make_shared<RevOutput>(**outcome.ready());
  output->rendered.warnings.push_back(core::Warning::LargeDocument{12'000});
  output->rendered.images = render::ImagesReduced{"12 MB", "3 MB"};
  outcome.value = slot::Outcome::Ready{output};
  for (const core::Lang lang : {core::Lang::En, core::Lang::Es}) {
    const auto event = std::get<RenderedEvent>(events::outcome_event(1, DocKey::file(3), outcome, lang));
    EXPECT_EQ(event.doc, 3u);
    ASSERT_EQ(event.warnings.size(), 1u);
    EXPECT_EQ(event.warnings.front(), output->rendered.warnings.front().view(lang));
    const nlohmann::ordered_json json = event.to_json();
    EXPECT_EQ(json["images"].dump(), R"({"before":"12 MB","after":"3 MB"})");
    EXPECT_EQ(json["warnings"][0], event.warnings.front().to_json());
  }
}

TEST(Events, ARenderFailedEventCarriesTheView) {
  ErrorView view;
  view.kind = "render";
  view.code = "engine.render";
  view.message = "The PDF could not be made: broken";
  // There is no output to read a revision from, so the failure brings its own: this 5 becomes the
  // payload's rev.
  const slot::Outcome failed{slot::Outcome::Failed{view, 5}};
  const auto event = events::outcome_event(2, DocKey::file(1), failed, core::Lang::En);
  ASSERT_TRUE(std::holds_alternative<RenderFailedEvent>(event));
  const RenderFailedEvent& payload = std::get<RenderFailedEvent>(event);
  EXPECT_EQ(payload.rev, 5u);
  EXPECT_EQ(payload.error, view);
  const nlohmann::ordered_json json = payload.to_json();
  EXPECT_EQ(keys_of(json), (std::vector<std::string>{"job", "doc", "rev", "error"}));
  EXPECT_EQ(json["error"], events::error_json(view));
}

TEST(Events, TheErrorViewsForm) {
  ErrorView view;
  view.kind = "render";
  view.code = "engine.standard_failed";
  view.message = "m";
  view.detail = "d";
  view.turn_off = {true, false};
  // One hint is set and one is missing, to cover both forms. The view's own hint is still written
  // as null although the English text has one: nothing is filled in from `texts`.
  view.texts = {{core::Lang::En, "m", "h"}, {core::Lang::Es, "m es", std::nullopt}};
  EXPECT_EQ(events::error_json(view).dump(),
            R"({"kind":"render","code":"engine.standard_failed","message":"m","detail":"d","hint":null,)"
            R"("turn_off":{"pdf_a":true,"pdf_ua":false},)"
            R"("texts":[{"lang":"en","message":"m","hint":"h"},{"lang":"es","message":"m es","hint":null}]})");
}

TEST(Events, SaveProgress) {
  // Two moments of one job of three files: while file 2 is under way, `done` is 1 and `file` is
  // null; once it is saved, `done` is 2, `current` is null and its row comes along.
  SaveProgressEvent before{7, 1, 3, 2, std::nullopt};
  EXPECT_EQ(before.to_json().dump(), R"({"job":7,"done":1,"total":3,"current":2,"file":null})");
  FileView row;
  row.id = 2;
  row.name = "b.md";
  row.converts = true;
  row.output_name = "b.pdf";
  row.status = FileStatus::Saved;
  SaveProgressEvent after{7, 2, 3, std::nullopt, row};
  EXPECT_EQ(after.to_json().dump(),
            R"({"job":7,"done":2,"total":3,"current":null,"file":{"id":2,"name":"b.md","folder":null,"kind":null,)"
            R"("pages":null,"data":null,"converts":true,"output_name":"b.pdf","renamed":false,"status":"Saved",)"
            R"("reason":null}})");
}

}  // namespace events_test
}  // namespace pilvar::engine
