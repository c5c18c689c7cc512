/*
 * Checks the desktop entry against real files: the tests built on the fixture point install and
 * remove at folders under a scratch folder, then read back what landed on disk. Entry and
 * association files mostly go through GLib's parser, while raw text is compared where a parser
 * would hide the difference, as with a bare group header. The other tests cover how the places
 * follow the environment and which types come out of a list of extensions; most of those types
 * depend on the machine's MIME database.
 */
#include "pilvar/shell/desktop_entry.hpp"

#include <gtest/gtest.h>

#include <gio/gio.h>
#include <glib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "pilvar/core/kinds.hpp"
#include "support/scoped_env.hpp"
#include "support/scratch_folder.hpp"

namespace desktop_entry_test {

namespace entry = pilvar::shell::desktop_entry;
using pilvar::test::ScopedEnv;
using pilvar::test::ScratchFolder;

// A file that cannot be opened reads as an empty string, so comparing with non-empty text also
// proves that the file exists.
std::string read(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

struct KeyFileUnref {
  void operator()(GKeyFile* file) const { g_key_file_unref(file); }
};
// unique_ptr skips its deleter for null, so the null that GLib returns for a missing key needs no
// care here.
struct GFree {
  void operator()(void* memory) const { g_free(memory); }
};

// The file as GLib reads it, so that escaping is checked the way desktops
// will read it.
class Parsed {
 public:
  explicit Parsed(const std::filesystem::path& path) : file_(g_key_file_new()) {
    // Without the flag GLib keeps only the translations for the current locale, and get_es would
    // depend on the language of the machine. A failed load leaves the key file without groups, so
    // the getters then return empty strings.
    loaded_ = g_key_file_load_from_file(file_.get(), path.c_str(), G_KEY_FILE_KEEP_TRANSLATIONS, nullptr) != FALSE;
  }
  bool loaded() const { return loaded_; }
  // Undoes the key file's escaping but does not split lists, so a list comes back as one string
  // with its semicolons. A missing key and an empty value look the same; has() tells them apart.
  std::string get(const char* group, const char* key) const {
    const std::unique_ptr<gchar, GFree> value(g_key_file_get_string(file_.get(), group, key, nullptr));
    return value ? value.get() : "";
  }
  // GLib falls back to the untranslated value when there is no Spanish one, so a check through
  // this proves something only if the two texts differ.
  std::string get_es(const char* group, const char* key) const {
    const std::unique_ptr<gchar, GFree> value(g_key_file_get_locale_string(file_.get(), group, key, "es", nullptr));
    return value ? value.get() : "";
  }
  bool has(const char* group, const char* key) const {
    return g_key_file_has_key(file_.get(), group, key, nullptr) != FALSE;
  }

 private:
  std::unique_ptr<GKeyFile, KeyFileUnref> file_;
  bool loaded_ = false;
};

class DesktopEntry : public ::testing::Test {
 protected:
  // Only names the paths; install has to create the missing parent folders itself.
  entry::Places places() const {
    return {scratch_ / "data/applications", scratch_ / "config/mimeapps.list", scratch_ / "data/icons/hicolor"};
  }
  entry::Entry sample() const {
    return {"/opt/pilvar/bin/pilvar",  "Save as PDF with Pilvar",         "Guardar como PDF con Pilvar",
            "Save anything as a PDF.", {"text/markdown", "text/plain"}, kIcon};
  }
  std::filesystem::path entry_file() const { return places().applications / entry::kDesktopId; }
  // Spelled out rather than built from kIconName, so a changed icon name or theme folder makes the
  // tests fail.
  std::filesystem::path icon_file() const { return places().icons / "scalable/apps/com.pilvar.app.svg"; }

  static constexpr const char* kIcon = "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 8 8\"/>";

  ScratchFolder scratch_;
};

TEST_F(DesktopEntry, InstallWritesTheEntryWithItsActionAndTheAssociations) {
  // No desktop file exists yet: loading it gives an empty key file, which carries no marker and so
  // counts as not installed.
  ASSERT_FALSE(entry::installed(places()));
  ASSERT_TRUE(entry::install(places(), sample()));
  EXPECT_TRUE(entry::installed(places()));

  const Parsed desktop(entry_file());
  ASSERT_TRUE(desktop.loaded());
  EXPECT_EQ(desktop.get("Desktop Entry", "Type"), "Application");
  EXPECT_EQ(desktop.get("Desktop Entry", "Exec"), "\"/opt/pilvar/bin/pilvar\" %F");
  // GLib ends each list item with a semicolon, the last one included.
  EXPECT_EQ(desktop.get("Desktop Entry", "MimeType"), "text/markdown;text/plain;");
  EXPECT_EQ(desktop.get("Desktop Entry", "Actions"), "save-as-pdf;");
  EXPECT_EQ(desktop.get("Desktop Action save-as-pdf", "Name"), "Save as PDF with Pilvar");
  EXPECT_EQ(desktop.get_es("Desktop Action save-as-pdf", "Name"), "Guardar como PDF con Pilvar");
  EXPECT_EQ(desktop.get("Desktop Action save-as-pdf", "Exec"), "\"/opt/pilvar/bin/pilvar\" %F");
  // The entry names its icon by the theme's name, and the icon is where
  // the theme's lookup finds it.
  EXPECT_EQ(desktop.get("Desktop Entry", "Icon"), "com.pilvar.app");
  EXPECT_EQ(read(icon_file()), kIcon);

  const Parsed associations(places().mimeapps);
  EXPECT_EQ(associations.get("Added Associations", "text/markdown"), "com.pilvar.app.desktop;");
  EXPECT_EQ(associations.get("Added Associations", "text/plain"), "com.pilvar.app.desktop;");
}

TEST_F(DesktopEntry, RemoveTakesOnlyWhatWasWritten) {
  std::filesystem::create_directories(places().mimeapps.parent_path());
  // The temporary stream closes at the end of this statement, so install reads the whole text.
  // Another program holds text/plain in both groups and nobody holds text/markdown, which gives
  // removal one list to shorten and one to drop.
  std::ofstream(places().mimeapps) << "[Default Applications]\ntext/plain=editor.desktop;\n\n"
                                      "[Added Associations]\ntext/plain=editor.desktop;\n";
  ASSERT_TRUE(entry::install(places(), sample()));
  // Our id is appended, so the program that was listed first stays first.
  EXPECT_EQ(Parsed(places().mimeapps).get("Added Associations", "text/plain"),
            "editor.desktop;com.pilvar.app.desktop;");
  // Installing again adds no second id.
  ASSERT_TRUE(entry::install(places(), sample()));
  EXPECT_EQ(Parsed(places().mimeapps).get("Added Associations", "text/plain"),
            "editor.desktop;com.pilvar.app.desktop;");

  ASSERT_TRUE(entry::remove(places()));
  EXPECT_FALSE(entry::installed(places()));
  EXPECT_FALSE(std::filesystem::exists(entry_file()));
  EXPECT_FALSE(std::filesystem::exists(icon_file()));
  const Parsed associations(places().mimeapps);
  EXPECT_EQ(associations.get("Added Associations", "text/plain"), "editor.desktop;");
  // Our id was the only one for this type, so the emptied list takes its key with it.
  EXPECT_FALSE(associations.has("Added Associations", "text/markdown"));
  EXPECT_EQ(associations.get("Default Applications", "text/plain"), "editor.desktop;");
  // Removing what is not there succeeds.
  EXPECT_TRUE(entry::remove(places()));
}

TEST_F(DesktopEntry, AnotherProgramsEntryUnderTheNameIsLeftAlone) {
  std::filesystem::create_directories(places().applications);
  // It has the main group but not the marker key, which is what makes it foreign to install and
  // remove.
  const std::string foreign = "[Desktop Entry]\nType=Application\nName=Other\nExec=other %F\n";
  std::ofstream(entry_file()) << foreign;
  std::filesystem::create_directories(icon_file().parent_path());
  std::ofstream(icon_file()) << "theirs";
  EXPECT_FALSE(entry::installed(places()));
  // Install refuses before it writes the icon, which is why the icon below keeps its content.
  // Remove skips both files yet succeeds, as there are no associations to change.
  EXPECT_FALSE(entry::install(places(), sample()));
  EXPECT_TRUE(entry::remove(places()));
  EXPECT_EQ(read(entry_file()), foreign);
  EXPECT_EQ(read(icon_file()), "theirs");
}

// The user's folders come from the environment on every call: the data
// folder's variable, else the home folder's usual place.
TEST(Places, FollowTheUsersDataAndConfigurationFolders) {
  const ScratchFolder scratch;
  const std::string home = (scratch.path() / "home").string();
  const std::string data = (scratch.path() / "data").string();
  {
    const ScopedEnv home_env("HOME", home.c_str());
    // An empty value does not begin with a slash, so it counts as unset and the path under HOME is
    // used.
    const ScopedEnv data_env("XDG_DATA_HOME", "");
    const ScopedEnv config_env("XDG_CONFIG_HOME", "");
    const entry::Places places = entry::Places::of_user();
    EXPECT_EQ(places.applications, std::filesystem::path(home) / ".local/share/applications");
    EXPECT_EQ(places.icons, std::filesystem::path(home) / ".local/share/icons/hicolor");
    EXPECT_EQ(places.mimeapps, std::filesystem::path(home) / ".config/mimeapps.list");
  }
  {
    const ScopedEnv home_env("HOME", home.c_str());
    // The data variable now wins over HOME, which is still set. The configuration folder is not
    // checked here because its variable is not set in this block.
    const ScopedEnv data_env("XDG_DATA_HOME", data.c_str());
    const entry::Places places = entry::Places::of_user();
    EXPECT_EQ(places.applications, std::filesystem::path(data) / "applications");
    EXPECT_EQ(places.icons, std::filesystem::path(data) / "icons/hicolor");
  }
}

TEST_F(DesktopEntry, ExecutablePathsAreQuotedForTheExecLine) {
  entry::Entry odd = sample();
  odd.executable = "/home/a b/100% \"real\"/$pilvar";
  ASSERT_TRUE(entry::install(places(), odd));
  // Parsed has already undone the key file's own escaping, so the backslashes left are those of
  // Exec quoting. The percent sign is doubled, the quotes and the dollar sign gain a backslash,
  // and the space stays as it is inside the outer quotes.
  EXPECT_EQ(Parsed(entry_file()).get("Desktop Entry", "Exec"), "\"/home/a b/100%% \\\"real\\\"/\\$pilvar\" %F");
}

TEST(MimeTypes, ComeFromTheMimeDatabaseWithoutRepeatsOrUnknowns) {
  // "markdown" maps to the same type as "md" and is dropped as a repeat, "pilvar-unknown" has no
  // known type, and the rest keep the order of their first appearance.
  const std::vector<std::string> types = entry::mime_types_of({"md", "txt", "markdown", "pilvar-unknown", "pdf"});
  EXPECT_EQ(types, (std::vector<std::string>{"text/markdown", "text/plain", "application/pdf"}));
}

// Extensions the database gives to formats the program does not read.
TEST(MimeTypes, NamesOfOtherFormatsAreNotOffered) {
  struct Case {
    std::string_view extension;
    std::vector<std::string> types;
  };
  // The first two are answered from the fixed table without asking the database. The others are
  // guessed from the name and must then pass the check for readable formats.
  const Case cases[] = {
      {"ts", {"text/x-typescript", "application/typescript"}},  // not a Qt translation or a video
      {"vb", {}},                                                // not a game cartridge
      {"py", {"text/x-python"}},
      {"png", {"image/png"}},
      {"epub", {"application/epub+zip"}},
  };
  for (const Case& c : cases) EXPECT_EQ(entry::mime_types_of({c.extension}), c.types) << c.extension;
}

// The list the program installs, from the kinds it reads: every type is one
// of theirs, and the kinds' main types are there.
TEST(MimeTypes, TheProgramsListHoldsOnlyWhatItReads) {
  const std::vector<std::string> types = entry::mime_types_of(pilvar::core::kinds::enabled_extensions());
  for (const std::string& type : types) {
    const std::unique_ptr<gchar, GFree> content_type(g_content_type_from_mime_type(type.c_str()));
    // Wider than the check in the code under test, since application/typescript comes from the
    // fixed table. The notebook type expected below matches none of these names, so it has to pass
    // as a kind of text/plain.
    const bool readable = (content_type && g_content_type_is_a(content_type.get(), "text/plain")) ||
                          type.starts_with("text/") || type.starts_with("image/") || type == "application/pdf" ||
                          type == "application/epub+zip" || type == "application/typescript";
    EXPECT_TRUE(readable) << type;
  }
  for (const char* expected : {"text/markdown", "text/plain", "text/csv", "image/jpeg", "application/pdf",
                               "application/epub+zip", "application/x-ipynb+json", "text/x-typescript"})
    EXPECT_NE(std::find(types.begin(), types.end(), expected), types.end()) << expected;
}

TEST_F(DesktopEntry, TurningTheEntryOffLeavesNoEmptyAssociationsGroup) {
  ASSERT_TRUE(entry::install(places(), sample()));
  ASSERT_TRUE(entry::remove(places()));
  // Searches the raw text because a parsed lookup of a key would be false for a bare header as
  // well as for a missing group.
  EXPECT_EQ(read(places().mimeapps).find("Added Associations"), std::string::npos) << read(places().mimeapps);
}

}  // namespace desktop_entry_test
