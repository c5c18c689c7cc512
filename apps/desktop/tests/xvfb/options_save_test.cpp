// A new user's first table in the real program: change the orientation, see
// the preview follow, save the PDF twice, the second time past the question
// about the file already there.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "desktop_session.hpp"
#include "job_window.hpp"

namespace pilvar::desktop {
namespace options_save_test {

using testing::DesktopSession;
using testing::Json;

// The PDFs anywhere under the test's own folder, sorted.
std::vector<std::filesystem::path> pdfs_under(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> found;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file() && entry.path().extension() == ".pdf") found.push_back(entry.path());
  }
  std::sort(found.begin(), found.end());
  return found;
}

constexpr const char* kPageOneSource = "const img = document.querySelector(\"img[alt='Page 1']\"); return img ? img.getAttribute('src') : '';";

constexpr const char* kClickSave =
    "const save = [...document.querySelectorAll('footer button')].find((b) => b.textContent.trim() === 'Save PDF');"
    "if (!save || save.disabled) return false; save.click(); return true;";

TEST(OptionsAndSave, ACsvFileTurnsLandscapeAndSavesTwice) {
  DesktopSession session;
  std::string table = "city,country,people\n";
  for (int row = 0; row < 40; ++row) table += "Town " + std::to_string(row) + ",Land,"  + std::to_string(1000 + row) + "\n";
  session.scratch().file("towns.csv", table);
  session.launch({(session.scratch() / "towns.csv").string()});
  session.attach();
  ASSERT_TRUE(session.switch_to_label("job-1")) << session.log("pilvar");
  ASSERT_TRUE(testing::wait_until(session, testing::kFirstPageShown)) << session.log("pilvar");
  const std::string before = session.run(kPageOneSource).get<std::string>();

  // The orientation's Landscape choice (the options follow page 1 by a frame
  // or two): the preview shows a new revision of wider pages.
  ASSERT_TRUE(testing::wait_until(session,
                                  "const b = [...document.querySelectorAll('[role=radio]')].find((e) => e.textContent === 'Landscape');"
                                  "if (!b) return false; b.click(); return true;"));
  const std::string turned =
      "const img = document.querySelector(\"img[alt='Page 1']\");"
      "return img !== null && img.getAttribute('src') !== " + Json(before).dump() +
      " && img.complete && img.naturalWidth > img.naturalHeight;";
  if (!testing::wait_until(session, turned)) {
    session.screenshot("options_save_landscape");
    FAIL() << "the preview kept " << session.run(kPageOneSource);
  }

  // The first save writes the PDF; the second finds it there and asks.
  ASSERT_TRUE(testing::wait_until(session, kClickSave));
  ASSERT_TRUE(testing::wait_until(session, "return document.body.textContent.includes('Saved towns.pdf');"))
      << session.run("return document.body.textContent.slice(0, 2000);");
  ASSERT_TRUE(testing::wait_until(session, kClickSave));
  ASSERT_TRUE(testing::wait_until(session,
                                  "const d = document.querySelector('[role=alertdialog]');"
                                  "return d !== null && d.textContent.includes('towns.pdf already exists');"))
      << session.run("return document.body.textContent.slice(0, 2000);");
  session.screenshot("options_save_collision");
  ASSERT_EQ(session.run("const b = [...document.querySelectorAll('[role=alertdialog] button')].find((e) => e.textContent === 'Keep Both');"
                        "if (!b) return false; b.click(); return true;"),
            true);
  ASSERT_TRUE(testing::wait_until(session,
                                  "return document.querySelector('[role=alertdialog]') === null &&"
                                  " /Saved towns.+\\.pdf/.test(document.body.textContent) &&"
                                  " !document.body.textContent.includes('Saved towns.pdf');"))
      << session.run("return document.body.textContent.slice(0, 2000);");

  const auto saved = pdfs_under(session.scratch().path());
  ASSERT_EQ(saved.size(), 2u);
  for (const auto& pdf : saved) {
    const std::string check = "qpdf --check '" + pdf.string() + "' > /dev/null";
    EXPECT_EQ(std::system(check.c_str()), 0) << pdf;
  }
}

}  // namespace options_save_test
}  // namespace pilvar::desktop
