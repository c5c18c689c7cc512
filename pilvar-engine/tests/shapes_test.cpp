/*
 * Builds engine view records by hand and pins the exact JSON they are written as: member names,
 * their order, nulls for absent values and the spelling of enumerations. Expected text goes
 * through `golden` together with a value, while `failure` returns the message of a read that is
 * refused. One error view and its JSON text are shared by several tests, which splice the text
 * into larger expectations. The tests hold no common mutable state and can run in any order. A
 * renamed, added or reordered member in a record needs the matching text here changed with it.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "pilvar/engine/batch.hpp"
#include "pilvar/engine/job.hpp"
#include "pilvar/engine/paste.hpp"
#include "pilvar/engine/save/flow.hpp"
#include "pilvar/engine/shapes.hpp"
#include "support/wire_golden.hpp"

namespace pilvar::engine {
namespace shapes_test {

using core::wire::Json;
namespace wire = core::wire;

using pilvar::wire_golden::failure;
using pilvar::wire_golden::golden;

// `detail`, the top-level `hint` and `turn_off` stay at their defaults, so the expected text shows
// nulls and two false flags for them. The Spanish text has a hint and the English one has none,
// which covers both forms of that member.
ErrorView error_view() {
  ErrorView view;
  view.kind = "io";
  view.code = "engine.read";
  view.message = "Can't read it";
  view.texts = {{core::Lang::En, "Can't read it", std::nullopt}, {core::Lang::Es, "No se puede leer", "Mira"}};
  return view;
}

// Must describe `error_view()` exactly and stay one complete object with no trailing comma,
// because other tests append it after `"reason":` or `"error":` and then close the outer brace
// themselves.
constexpr std::string_view kErrorJson =
    R"({"kind":"io","code":"engine.read","message":"Can't read it","detail":null,"hint":null,)"
    R"("turn_off":{"pdf_a":false,"pdf_ua":false},"texts":[{"lang":"en","message":"Can't read it","hint":null},)"
    R"({"lang":"es","message":"No se puede leer","hint":"Mira"}]})";

TEST(Shapes, ErrorsKeepEveryMemberAndTheirLanguagesInLowerCase) {
  golden(error_view(), kErrorJson);
  // `turn_off` alone may be missing when an error view is read.
  std::string without(kErrorJson);
  // The erased length includes the comma after the object, so `"hint":null,` is followed directly
  // by `"texts"` and the rest still parses. The literal has to match the text in `kErrorJson`; a
  // different length would cut into the neighbouring members.
  without.erase(without.find(R"("turn_off")"), std::string_view(R"("turn_off":{"pdf_a":false,"pdf_ua":false},)").size());
  const auto read = wire::read<ErrorView>(Json::parse(without));
  ASSERT_TRUE(read);
  // Equality with a fresh view shows that the missing member is read as its default, both flags
  // false.
  EXPECT_EQ(*read, error_view());
  // Several members are absent here; the message names `code`, the first one after `kind` in
  // written order.
  EXPECT_EQ(failure<ErrorView>(R"({"kind":"io"})"), "missing field `code`");
}

TEST(Shapes, FileRowsAndTheirEnumerations) {
  FileView row;
  row.id = 2;
  row.name = "a.md";
  row.kind = core::SourceKind::Markdown;
  row.converts = true;
  row.output_name = "a.pdf";
  row.status = FileStatus::Skipped;
  row.reason = error_view();
  // The members not set above appear as null, or as false for `renamed`; none is left out of the
  // text. The reason is nested as a whole error object.
  golden(row, std::string(R"({"id":2,"name":"a.md","folder":null,"kind":"Markdown","pages":null,"data":null,)") +
                  R"("converts":true,"output_name":"a.pdf","renamed":false,"status":"Skipped","reason":)" +
                  std::string(kErrorJson) + "}");
  golden(JobMode::Merge, R"("Merge")");
  // Variant names are matched with their case, so `merge` is refused although `Merge` exists.
  EXPECT_EQ(failure<JobMode>(R"("merge")"), "unknown variant `merge`, expected one of `Single`, `Separate`, `Merge`");
  golden(std::vector<FileStatus>{FileStatus::Ready, FileStatus::Rendering, FileStatus::Saved, FileStatus::Failed},
         R"(["Ready","Rendering","Saved","Failed"])");
}

TEST(Shapes, ProgressIsTaggedByItsPhase) {
  // The tag sits beside the members of the chosen alternative in one flat object, not in a wrapper
  // around them.
  golden(IntakeProgress{IntakeProgress::Scanning{132}}, R"({"phase":"Scanning","found":132})");
  golden(IntakeProgress{IntakeProgress::Opening{40, 132}}, R"({"phase":"Opening","done":40,"total":132})");
  EXPECT_EQ(failure<IntakeProgress>(R"({"phase":"Opening","done":1})"), "missing field `total`");
  // `found` would fit Scanning, but the reader does not infer the alternative from its members:
  // without the tag the read fails.
  EXPECT_EQ(failure<IntakeProgress>(R"({"found":1})"), "missing field `phase`");
  EXPECT_EQ(failure<IntakeProgress>(R"({"phase":"Waiting"})"),
            "unknown variant `Waiting`, expected one of `Scanning`, `Opening`");
}

TEST(Shapes, OutputAndSeparateViews) {
  OutputView view;
  view.name_input = "notes";
  // Set so that the optional is written as a variant name; the paste test further down covers the
  // null form.
  view.blocked = core::naming::sanitize::BlockReason::InvalidChar;
  view.file_name = "notes.pdf";
  view.folder = "~/Documents";
  view.folder_name = "Documents";
  view.path = "~/Documents/notes.pdf";
  golden(view, R"({"name_input":"notes","blocked":"InvalidChar","file_name":"notes.pdf","folder":"~/Documents",)"
               R"("folder_name":"Documents","path":"~/Documents/notes.pdf","exists":false,"over_input":false,"separate":null})");
  golden(SeparateView{3, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
         R"({"count":3,"folder":null,"folder_name":null,"mirror":null,"mirror_name":null})");
  // The text contains `(PDF)"`, whose `)"` would end a plain raw string early, hence the `json`
  // delimiter. `mirror` has three states on the wire: null in the case above, true here, or false.
  golden(SeparateView{2, "/n", "n", true, "Notes (PDF)"},
         R"json({"count":2,"folder":"/n","folder_name":"n","mirror":true,"mirror_name":"Notes (PDF)"})json");
}

TEST(Shapes, EventsWithTheirSourceFacts) {
  RenderedEvent event;
  event.job = 7;
  event.doc = 0;
  event.rev = 3;
  // Whole sizes keep their decimal part when written, so 612.0 is expected as `612.0` and not
  // `612`.
  event.pages = {{612.0, 792.0}, {595.5, 842.25}};
  event.warnings = {core::WarningView{"font", {{"name", "X"}}, 2}};
  event.source.kind = core::SourceKind::Table;
  event.source.table_delimiter = ";";
  event.source.table_header = true;
  event.title = "T";
  // The source object lists its facts whatever the kind is; those that were not set, such as
  // `text_style`, are null.
  golden(event, R"({"job":7,"doc":0,"rev":3,"pages":[{"w_pt":612.0,"h_pt":792.0},{"w_pt":595.5,"h_pt":842.25}],)"
                R"("warnings":[{"code":"font","vars":{"name":"X"},"count":2}],"source":{"kind":"Table",)"
                R"("detected_encoding":null,"text_style":null,"pretty_json":null,"pretty_xml":null,)"
                R"("table_delimiter":";","table_header":true,"data":null},"images":null,"title":"T"})");
  render::SourceFacts data;
  data.kind = core::SourceKind::Code;
  // The initializer order is readable, error line, view, format, while the JSON puts `format`
  // first and `view` last. `readable` is false even though the view is `Readable`: the two are
  // separate members.
  data.data = render::DataFacts{false, 12, core::DataView::Readable, core::DataFormat::JsonLines};
  // An optional holding false is written as `false`, which differs from the null of the unset
  // `pretty_xml`.
  data.pretty_json = false;
  golden(data, R"({"kind":"Code","detected_encoding":null,"text_style":null,"pretty_json":false,"pretty_xml":null,)"
               R"("table_delimiter":null,"table_header":null,)"
               R"("data":{"format":"JsonLines","readable":false,"error_line":12,"view":"Readable"}})");
  golden(RenderFailedEvent{7, 2, 4, error_view()},
         std::string(R"({"job":7,"doc":2,"rev":4,"error":)") + std::string(kErrorJson) + "}");
  // Done equals total, 3 of 3, with no current file, so both optional members are null.
  golden(SaveProgressEvent{7, 3, 3, std::nullopt, std::nullopt},
         R"({"job":7,"done":3,"total":3,"current":null,"file":null})");
  golden(render::ImagesReduced{"48 MB", "6 MB"}, R"({"before":"48 MB","after":"6 MB"})");
}

TEST(Shapes, JobInfoHasEveryMemberWithIdsAsNumbers) {
  JobInfo info;
  info.job = 7;
  info.rev = 3;
  info.file_name = "a.md";
  info.large = LargeQuestion{1, "48 MB", 9800, std::nullopt};
  const Json written = wire::write(info);
  std::vector<std::string> keys;
  // Iteration follows the object's own order, so the comparison below fixes the sequence of the
  // keys as well as their names.
  for (const auto& member : written.items()) keys.push_back(member.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"job", "mode", "files", "selected", "doc", "file_name", "kind", "options",
                                            "rev", "output", "auto_page_numbers", "rendered", "failed", "skipped",
                                            "busy", "paste", "large", "scan"}));
  // Comparing the dumped text tells a number from a string: an id written as a string would dump
  // with quotes around the 7.
  EXPECT_EQ(written.at("job").dump(), "7");
  EXPECT_EQ(written.at("rev").dump(), "3");
  EXPECT_TRUE(written.at("selected").is_null());
  EXPECT_TRUE(written.at("paste").is_null());
  EXPECT_EQ(written.at("large").dump(), R"({"files":1,"size":"48 MB","pages":9800,"rows":null})");
  // Ties the written options to the declared field count, so an option that is counted but not
  // written, or the reverse, fails here.
  EXPECT_EQ(written.at("options").size(), core::ConvertOptions::kFieldCount);
  const auto back = wire::read<JobInfo>(written);
  ASSERT_TRUE(back) << back.error().str();
  // The round trip is compared as JSON, which covers the members without needing equality on
  // `JobInfo` itself.
  EXPECT_EQ(wire::write(*back), written);
  golden(OptionsSet{4, std::nullopt}, R"({"rev":4,"info":null})");
  // The two `kinds` lists are different members, one inside the options and one beside them. They
  // hold different values so that a mix-up would show.
  golden(ScanView{core::ScanOptions{true, {core::SourceKind::Pdf}, false}, {core::SourceKind::Markdown}},
         R"({"options":{"subfolders":true,"kinds":["Pdf"],"skip_hidden":false},"kinds":["Markdown"]})");
}

TEST(Shapes, SettingsReadMissingMembersFromTheDefaults) {
  const settings::Settings defaults;
  EXPECT_EQ(wire::write(*wire::read<settings::Settings>(Json::object())), wire::write(defaults));
  Json written = wire::write(defaults);
  EXPECT_TRUE(written.at("last_paste_folder").is_null());
  EXPECT_EQ(written.at("after_save"), "ShowConfirmation");
  // One member is removed and another set in the same object: the read must fill the gap from the
  // defaults and still keep the value that is present.
  written.erase("keep_running");
  written["use_region_paper_size"] = true;
  const auto read = wire::read<settings::Settings>(written);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->keep_running, defaults.keep_running);
  EXPECT_TRUE(read->use_region_paper_size);

  // A member the record doesn't have is skipped at the top level; inside
  // the options it is still refused.
  written["added_later"] = {1, 2};
  const auto with_unknown = wire::read<settings::Settings>(written);
  ASSERT_TRUE(with_unknown) << with_unknown.error().str();
  EXPECT_TRUE(with_unknown->use_region_paper_size);
  // The extra top-level member is still there and was accepted just above, so the refusal comes
  // from the nested one.
  written["defaults"]["added_later"] = true;
  EXPECT_FALSE(wire::read<settings::Settings>(written));

  settings::SettingsView view;
  view.region_page_size.kind = core::PageSize::Kind::A4;
  EXPECT_TRUE(wire::write(view).at("notice").is_null());
  view.notice = settings::SettingsNotice::Recovered;
  EXPECT_EQ(wire::write(view).at("notice"), "Recovered");
  // A page size of a named kind is written as a plain string, not as an object with a `kind`
  // member.
  EXPECT_EQ(wire::write(view).at("region_page_size"), "A4");
  golden(settings::UiLanguage::Es, R"("Es")");
  golden(settings::RightClick::NotAsked, R"("NotAsked")");
}

TEST(Shapes, AStoredPasteFolderThatIsNotUtf8IsWrittenAsAbsent) {
  settings::Settings held;
  // The byte 0xFF cannot occur in UTF-8, and JSON strings must be valid UTF-8, so the path has no
  // faithful written form. Null takes its place and the rest of the settings can still be written.
  held.last_paste_folder = std::filesystem::path(std::string("/a/\xff"));
  EXPECT_TRUE(wire::write(held).at("last_paste_folder").is_null());
  held.last_paste_folder = std::filesystem::path("/a/b");
  EXPECT_EQ(wire::write(held).at("last_paste_folder"), "/a/b");
}

TEST(Shapes, SaveOutcomesAreTaggedByTheirStatus) {
  using save::flow::SaveOutcome;
  golden(SaveOutcome{save::flow::Saved{"notes.pdf", "~/notes.pdf"}},
         R"({"status":"Saved","file_name":"notes.pdf","path":"~/notes.pdf"})");
  save::flow::NeedsDecision question;
  question.kind = save::flow::DecisionKind::Collision;
  question.file_name = "notes.pdf";
  question.folder = "~/Documents";
  question.folder_name = "Documents";
  question.keep_both_name = "notes (1).pdf";
  // Done, total and remaining, in that order: 1 of 3 is done, which leaves 2.
  question.batch = save::flow::BatchAsk{1, 3, 2};
  golden(SaveOutcome{question},
         R"({"status":"NeedsDecision","kind":"Collision","file_name":"notes.pdf","folder":"~/Documents",)"
         R"("folder_name":"Documents","keep_both_name":"notes (1).pdf","batch":{"done":1,"total":3,"remaining":2},)"
         R"("missing":false})");
  golden(SaveOutcome{save::flow::Failed{error_view()}},
         std::string(R"({"status":"Failed","error":)") + std::string(kErrorJson) + "}");

  BatchSummary summary;
  // The initializers give the name before the id, while the JSON has `id` first.
  summary.files = {{"a.md", 1, {FileOutcome::Saved{"a.pdf", "~/a.pdf"}}},
                   {"b.md", 2, {FileOutcome::Skipped{std::nullopt}}},
                   {"c.md", 3, {FileOutcome::NotSaved{}}}};
  // The totals are set by hand to agree with the three files above, one for each outcome; `failed`
  // keeps its default of 0.
  summary.saved = 1;
  summary.skipped = 1;
  summary.not_saved = 1;
  summary.cancelled = true;
  // Two levels carry a `status` tag: the outer one for the whole save and an inner one per file.
  // `NotSaved` has no members, so its object holds the tag alone.
  golden(SaveOutcome{save::flow::Finished{summary}},
         R"({"status":"Finished","summary":{"saved":1,"failed":0,"skipped":1,"not_saved":1,"cancelled":true,)"
         R"("files":[{"id":1,"name":"a.md","outcome":{"status":"Saved","file_name":"a.pdf","path":"~/a.pdf"}},)"
         R"({"id":2,"name":"b.md","outcome":{"status":"Skipped","reason":null}},)"
         R"({"id":3,"name":"c.md","outcome":{"status":"NotSaved"}}]}})");
  golden(batch::BatchAnswer{batch::BatchChoice::KeepBoth, true}, R"({"choice":"KeepBoth","apply_to_all":true})");
  golden(save::flow::SaveDecision::Replace, R"("Replace")");
}

TEST(Shapes, PasteViews) {
  golden(PasteInfo{true, false, false, true}, R"({"edited":true,"unsaved":false,"image":false,"image_too":true})");
  golden(PasteResult{PasteResult::ConfirmReplace{}}, R"({"status":"ConfirmReplace"})");
  TextUpdate update;
  update.rev = 4;
  update.output.name_input = "Groceries";
  update.output.file_name = "Groceries.pdf";
  // Strings that were not set are written as `""`, unlike optionals such as `blocked` and
  // `separate`, which become null.
  golden(update, R"({"rev":4,"output":{"name_input":"Groceries","blocked":null,"file_name":"Groceries.pdf",)"
                 R"("folder":"","folder_name":"","path":"","exists":false,"over_input":false,"separate":null}})");
}

}  // namespace shapes_test
}  // namespace pilvar::engine
