/*
 * Checks the plain-text diagnostics report that render builds from a set of facts, an optional
 * crash marker, an optional home folder and a language. The report tests start from the good
 * values in facts(), vary the facts or the marker, and look for the resulting lines. A value that
 * fails its check must be replaced by a fixed word while its neighbours stay. The source location
 * check, crash_location, is also called directly, and os_version is asked about the running
 * system.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "pilvar/engine/diagnostics.hpp"

namespace pilvar::engine::diagnostics {
namespace diagnostics_test {

// Every value here is accepted by the report, so a "(withheld)" in a fact's line can only come
// from the change a test made. The members are filled by position.
DiagnosticsFacts facts() {
  return {"Pilvar", "1.8.3", "linux", "12", "x86_64", "2.42.5", "en-US", {"markdown", "text", "pdf"}, "on (Registry)"};
}

TEST(Diagnostics, ShowsEveryLineInOrder) {
  // The marker is filled as version, time, location, thread, while the report prints location,
  // thread, time and then version. Swapping two of these strings would still compile.
  const crash::CrashMarker crash{"1.8.3", "2025-03-14T09:26:53Z", "pilvar-engine/src/job.cpp:12:5", "pilvar-render-1"};
  EXPECT_EQ(render(facts(), crash, std::nullopt, core::Lang::En),
            "Pilvar diagnostics\n"
            "Product: Pilvar\n"
            "Version: 1.8.3\n"
            "OS: linux 12\n"
            "Architecture: x86_64\n"
            "WebView: 2.42.5\n"
            "Locale: en-US\n"
            "Enabled kinds: markdown, text, pdf\n"
            "Right-click: on (desktop entry)\n"
            "Last crash: pilvar-engine/src/job.cpp:12:5 on thread pilvar-render-1, 2025-03-14T09:26:53Z "
            "(version 1.8.3)\n");
}

TEST(Diagnostics, WithholdsWhatFailsItsTestAndNothingElse) {
  DiagnosticsFacts odd = facts();
  odd.product = "pilvar";
  // Only the version part is spoiled: "linux" must still be printed in front of "(withheld)" on
  // the same line.
  odd.os_version = "12 /home/someone";
  // A value that is absent reads "unknown", which is kept apart from "(withheld)" for one that is
  // present but refused.
  odd.webview.reset();
  odd.locale = "en_US/home";
  // Kinds are judged one by one and keep their places, so three entries give three items even when
  // two are refused.
  odd.kinds = {"markdown", "Text", ""};
  // "ask" is a known answer with its own wording, not a value that fails.
  odd.right_click = "ask";
  // A marker with nothing filled in still counts as a crash: its line is printed with all four
  // parts withheld. Only std::nullopt gives "none".
  const std::string text = render(odd, crash::CrashMarker{}, std::nullopt, core::Lang::En);
  EXPECT_NE(text.find("Product: (withheld)\n"), std::string::npos);
  EXPECT_NE(text.find("OS: linux (withheld)\n"), std::string::npos);
  EXPECT_NE(text.find("WebView: unknown\n"), std::string::npos);
  EXPECT_NE(text.find("Locale: (withheld)\n"), std::string::npos);
  EXPECT_NE(text.find("Enabled kinds: markdown, (withheld), (withheld)\n"), std::string::npos);
  EXPECT_NE(text.find("Right-click: not asked yet\n"), std::string::npos);
  EXPECT_NE(text.find("Last crash: (withheld) on thread (withheld), (withheld) (version (withheld))\n"),
            std::string::npos);
  EXPECT_NE(render(facts(), std::nullopt, std::nullopt, core::Lang::En).find("Last crash: none\n"), std::string::npos);
}

// Each pair is a locale and whether the report shows it unchanged.
class Locales : public testing::TestWithParam<std::pair<const char*, bool>> {};

// Language tags and POSIX locale names are shown; anything that could name
// a place is not.
TEST_P(Locales, ShowOnlyLocaleNames) {
  DiagnosticsFacts given = facts();
  given.locale = GetParam().first;
  const std::string text = render(given, std::nullopt, std::nullopt, core::Lang::En);
  const std::string shown = GetParam().second ? std::string(GetParam().first) : "(withheld)";
  // The label and the newline are part of the search, so a locale that was cut short or had text
  // left after it would not match.
  EXPECT_NE(text.find("Locale: " + shown + "\n"), std::string::npos) << text;
}

INSTANTIATE_TEST_SUITE_P(Names, Locales,
                         testing::Values(std::pair{"en_US.UTF-8", true}, std::pair{"es-MX", true},
                                         std::pair{"sr_RS.UTF-8@latin", true}, std::pair{"C", true},
                                         std::pair{"en_US/home", false}, std::pair{"../x", false},
                                         std::pair{"de DE", false}, std::pair{"", false}));

struct Shown {
  const char* right_click;
  const char* shown;
};

// Each row is the stored answer and the wording expected for it, which can differ: "none" becomes
// "not available".
class RightClick : public testing::TestWithParam<Shown> {};

TEST_P(RightClick, ShowsTheVocabularyOnly) {
  DiagnosticsFacts given = facts();
  given.right_click = GetParam().right_click;
  const std::string text = render(given, std::nullopt, std::nullopt, core::Lang::En);
  EXPECT_NE(text.find("Right-click: " + std::string(GetParam().shown) + "\n"), std::string::npos) << text;
}

// An unknown word in brackets withholds the whole answer: "on (Other)" is not cut down to "on". A
// trailing blank, as in "on ", is tolerated.
INSTANTIATE_TEST_SUITE_P(Words, RightClick,
                         testing::Values(Shown{"on (Services)", "on (Services)"}, Shown{"on", "on"},
                                         Shown{"off (Registry)", "off (desktop entry)"}, Shown{"none", "not available"},
                                         Shown{"on (Other)", "(withheld)"}, Shown{"yes", "(withheld)"},
                                         Shown{"on ", "on"}, Shown{"", "(withheld)"}));

struct Tested {
  const char* value;
  bool shown;
};


TEST(CrashFields, ThreadAndTime) {
  // The version and location given here pass, so only the thread and the time decide what is
  // withheld.
  const auto shown = [](const char* thread, const char* time) {
    const crash::CrashMarker crash{"1.8.3", time, "a/b.cpp:1:1", thread};
    return render(facts(), crash, std::nullopt, core::Lang::En);
  };
  EXPECT_NE(shown("main", "2025-03-14T09:26:53+01:00").find("on thread main, 2025-03-14T09:26:53+01:00"),
            std::string::npos);
  // The version must survive beside two refused parts: a 41-letter thread name and a time with a
  // fraction of a second.
  EXPECT_NE(shown(std::string(41, 't').c_str(), "2025-03-14T09:26:53.5Z").find("on thread (withheld), (withheld) "
                                                                              "(version 1.8.3)"),
            std::string::npos);
  EXPECT_NE(shown("a.b", "2025-03-14T09:26:53z").find("on thread (withheld), (withheld)"), std::string::npos);
}

class Locations : public testing::TestWithParam<Tested> {};

TEST_P(Locations, PassOnlyRelativeSourcePaths) { EXPECT_EQ(crash_location(GetParam().value), GetParam().shown); }

// An accepted text is a path, a line and a column, and column 0 passes. The refused rows include a
// colon inside the path, a ".." step, a leading slash, a seven-digit line number and a missing
// column.
INSTANTIATE_TEST_SUITE_P(Texts, Locations,
                         testing::Values(Tested{"pilvar-engine/src/job.cpp:12:5", true},
                                         Tested{"bits/stl_vector.h:1:0", true}, Tested{"a:b/c.cpp:1:2", false},
                                         Tested{"src/../job.cpp:1:2", false}, Tested{"/main.cpp:1:2", false},
                                         Tested{"job.cpp:1234567:2", false}, Tested{"job.cpp:12", false},
                                         Tested{"job.rs:1:2", false}, Tested{"a.cpp:1:", false},
                                         Tested{"my file.cpp:1:2", false},
                                         Tested{"src/secret notes.md:1:2", false}));

TEST(Locations, AtMost160Characters) {
  // 156 letters and ".cpp" make 160 characters, which pass although ":1:1" follows, so the limit
  // counts the path alone. One more letter makes 161.
  const std::string path(156, 'a');
  EXPECT_TRUE(crash_location(path + ".cpp:1:1"));
  EXPECT_FALSE(crash_location(path + "a.cpp:1:1"));
}

// The home folder is shown as "~" wherever its text stands, and a file
// name inside it never gets through.
TEST(Diagnostics, ShowsTheHomeFolderAsATilde) {
  // The home folder is relative here on purpose: a location that starts with a slash is withheld,
  // so no tilde would be seen.
  const crash::CrashMarker inside{"1.8.3", "2025-03-14T09:26:53Z", "work/pilvar/src/main.cpp:3:4", "main"};
  const std::string text = render(facts(), inside, std::filesystem::path("work/pilvar"), core::Lang::En);
  EXPECT_NE(text.find("Last crash: ~/src/main.cpp:3:4 on thread main"), std::string::npos) << text;
  EXPECT_EQ(text.find("work/pilvar"), std::string::npos);

  const crash::CrashMarker outside{"1.8.3", "2025-03-14T09:26:53Z", "/home/someone/notes/secret.cpp:3:4", "main"};
  // The location is withheld whole, not shortened to "~/notes/secret.cpp:3:4", and the thread
  // beside it is still shown.
  const std::string home = render(facts(), outside, std::filesystem::path("/home/someone"), core::Lang::En);
  EXPECT_EQ(home.find("secret"), std::string::npos);
  EXPECT_EQ(home.find("someone"), std::string::npos);
  EXPECT_NE(home.find("Last crash: (withheld) on thread main"), std::string::npos);

  // A home of two bytes replaces nothing.
  EXPECT_EQ(render(facts(), inside, std::filesystem::path("/w"), core::Lang::En),
            render(facts(), inside, std::nullopt, core::Lang::En));
}

TEST(Diagnostics, SpeaksSpanish) {
  DiagnosticsFacts odd = facts();
  // This value is refused, which brings the word for withheld into the report so that its
  // translation can be checked.
  odd.arch = "X86";
  const std::string text = render(odd, std::nullopt, std::nullopt, core::Lang::Es);
  EXPECT_NE(text.find("(omitido)"), std::string::npos);
  EXPECT_EQ(text.find("(withheld)"), std::string::npos);
  EXPECT_EQ(text.find("Architecture"), std::string::npos);
}

TEST(Diagnostics, ReadsTheSystemsVersion) {
  // The text depends on the machine running the test, so only its presence can be checked.
  const std::string version = os_version();
  EXPECT_FALSE(version.empty());
}

}  // namespace diagnostics_test
}  // namespace pilvar::engine::diagnostics
