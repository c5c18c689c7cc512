/*
 * Checks the JSON registry named by PILVAR_REGISTRY_JSON from three sides: the values of its
 * constants, the sets and orders of its commands, events and constants, and the form of selected
 * types. The file is parsed once on first use and shared read-only, so the tests can run in any
 * order. Values are compared with what the engine's own tables and wire functions yield, while
 * names and counts are written out here and have to be updated together with the registry.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "pilvar/core/encodings.hpp"
#include "pilvar/core/options.hpp"
#include "pilvar/engine/docs.hpp"
#include "pilvar/engine/shapes.hpp"
#include "pilvar/render/preview.hpp"

// The published registry that apps/desktop/tools/gen_bindings.py writes
// beside the page's bindings; its constants are copies of the engine's
// tables and must not drift from them.
namespace pilvar::engine {
namespace registry_test {

using core::wire::Json;
namespace wire = core::wire;

// A missing or malformed file makes the parse throw, which googletest reports as a failure of the
// running test. The static then stays uninitialised, so the next test tries again and fails too.
const Json& registry() {
  static const Json kRegistry = [] {
    std::ifstream in(PILVAR_REGISTRY_JSON);
    return Json::parse(std::string(std::istreambuf_iterator<char>(in), {}));
  }();
  return kRegistry;
}

// Uses at and not the index operator: a missing name throws, where indexing a const object with an
// unknown key is undefined.
const Json& constant(const char* name) { return registry().at("constants").at(name); }

TEST(Registry, ConstantsMatchTheEnginesTables) {
  const auto& rows = core::page::ui_rows();
  // The sizes must agree before the loop, which uses one index for both tables. Comparing by index
  // also pins the order of the rows.
  ASSERT_EQ(constant("PAGE_SIZES").size(), rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const Json& row = constant("PAGE_SIZES")[i];
    EXPECT_EQ(row.at("size"), wire::write(core::PageSize{rows[i].size}));
    EXPECT_EQ(row.at("unit"), wire::write(rows[i].unit));
    EXPECT_EQ(row.at("w").get<double>(), rows[i].width);
    EXPECT_EQ(row.at("h").get<double>(), rows[i].height);
    // Reading as double accepts an integer too, so 612 would pass the comparisons above. This
    // check insists on the form 612.0 for the width.
    EXPECT_TRUE(row.at("w").is_number_float());
  }
  const auto encodings = core::encodings::views();
  ASSERT_EQ(constant("ENCODINGS").size(), encodings.size());
  for (std::size_t i = 0; i < encodings.size(); ++i) {
    EXPECT_EQ(constant("ENCODINGS")[i].at("id"), encodings[i].label);
    EXPECT_EQ(constant("ENCODINGS")[i].at("key"), encodings[i].slug);
  }
  using core::ExtraField;
  EXPECT_EQ(constant("EXTRAS_LIMITS").at("watermark"), core::extras::limit(ExtraField::Watermark));
  // The registry publishes a single limit for the slots, and the left header field supplies the
  // engine's value for it.
  EXPECT_EQ(constant("EXTRAS_LIMITS").at("slot"), core::extras::limit(ExtraField::HeaderLeft));
  EXPECT_EQ(constant("EXTRAS_LIMITS").at("title"), core::extras::limit(ExtraField::Title));
  EXPECT_EQ(constant("EXTRAS_LIMITS").at("author"), core::extras::limit(ExtraField::Author));
  EXPECT_EQ(constant("MERGED_DOC"), MERGED_DOC);
  EXPECT_EQ(constant("UNIT_SCALE").at("inch").get<double>(), core::kPointsPerInch);
  EXPECT_EQ(constant("UNIT_SCALE").at("mm").get<double>(), core::kPointsPerMm);
  // A published width must be one that snapping leaves alone. 800 snaps to 800 and passes, while
  // 401 would snap to 800 and fail.
  for (const Json& width : constant("PREVIEW_WIDTHS")) {
    EXPECT_EQ(render::preview::snap_width(width.get<std::uint32_t>()), width.get<std::uint32_t>());
  }
  for (const Json& preset : constant("MARGIN_PRESETS")) {
    const auto margins = wire::read<core::Margins>(preset.at("margins"));
    ASSERT_TRUE(margins);
    EXPECT_EQ(margins->sides().top, preset.at("pt").get<double>());
  }
  // Reading alone would accept a sheet that the engine writes differently. Writing it back and
  // comparing shows that the published form is exactly the engine's own.
  for (const Json& sheet : constant("CONTACT_SHEETS")) {
    const auto layout = wire::read<core::ImageLayout>(sheet);
    ASSERT_TRUE(layout) << sheet;
    EXPECT_EQ(wire::write(*layout), sheet);
  }
}

TEST(Registry, CommandsEventsAndConstantsInTheirOrders) {
  const Json& commands = registry().at("commands");
  // Adding or removing a command changes this number and the size of the name set below. The set
  // drops duplicates, so 52 names from 52 commands means that none occurs twice.
  ASSERT_EQ(commands.size(), 52U);
  std::set<std::string> names;
  std::size_t blocking = 0;
  std::vector<std::string> plain;
  for (const Json& command : commands) {
    names.insert(command.at("name").get<std::string>());
    blocking += command.at("async").get<bool>() ? 1 : 0;
    // Collects the commands whose result has a form other than "result", in registry order, so the
    // list compared below depends on that order as well.
    if (command.at("result").at("form") != "result") plain.push_back(command.at("name").get<std::string>());
  }
  EXPECT_EQ(names.size(), 52U);
  EXPECT_EQ(blocking, 22U);
  EXPECT_EQ(plain, (std::vector<std::string>{"intake_cancel_scan", "take_splash", "about_licences", "crash_last",
                                             "crash_dismiss"}));
  EXPECT_EQ(commands.front().at("name"), "app_info");
  EXPECT_EQ(commands.back().at("name"), "diagnostics_open_logs");

  std::vector<std::string> events;
  for (const auto& event : registry().at("events").items()) events.push_back(event.key());
  EXPECT_EQ(events, (std::vector<std::string>{"app://close-requested", "app://language-changed", "app://open-about",
                                              "app://open-settings", "intake://job-created", "intake://scan-progress",
                                              "job://render-failed", "job://rendered", "job://save-progress"}));
  std::vector<std::string> constants;
  for (const auto& each : registry().at("constants").items()) constants.push_back(each.key());
  EXPECT_TRUE(std::is_sorted(constants.begin(), constants.end()));
  EXPECT_EQ(constants.size(), 11U);
}

TEST(Registry, TypesAreRegisteredOnceUnderTheirKeys) {
  const Json& types = registry().at("types");
  EXPECT_TRUE(types.contains("pilvar_engine::settings::Settings"));
  EXPECT_TRUE(types.contains("pilvar_core::EngineInfo"));
  // A type without documentation publishes an empty doc comment.
  EXPECT_EQ(types.at("pilvar_core::options::ConvertOptions").at("doc"), "");
  // Fields and variants are addressed by position here and below, so reordering them in the
  // registry breaks these checks even if nothing is renamed.
  EXPECT_EQ(types.at("pilvar_core::EngineInfo").at("fields")[2].at("name"), "targetOs");
  // A field of another registered type holds a reference to that type's key, not a copy of its
  // description.
  EXPECT_EQ(types.at("pilvar_engine::paste::PasteResult").at("variants")[0].at("fields")[0].at("type"),
            (Json{{"ref", "pilvar_engine::info::JobInfo"}}));
  EXPECT_EQ(types.at("pilvar_engine::events::ErrorView").at("fields")[5].at("rules"), (Json{{"default", true}}));
  // The payload of an event is the wrapped type's own form.
  EXPECT_EQ(types.at("pilvar_desktop_lib::events::JobRendered").at("rules"), (Json{{"transparent", true}}));
}

}  // namespace registry_test
}  // namespace pilvar::engine
