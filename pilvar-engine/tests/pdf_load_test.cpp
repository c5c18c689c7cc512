// PDFs added to a job: checked when they load, listed with their page count,
// or refused as protected or damaged with the reason the list shows.

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "pilvar/engine/info.hpp"
#include "pilvar/engine/slot.hpp"
#include "support/fake_render.hpp"

namespace pilvar::engine {
namespace pdf_load_test {

namespace fs = std::filesystem;

// The folder is made on the first call and shared by all tests of the process. The process id in
// its name keeps parallel runs apart, and remove_all clears what an earlier process with the same
// id may have left. The ofstream is a temporary, so one.pdf is flushed and closed before the path
// is returned and qpdf can read it.
fs::path folder() {
  static const fs::path made = [] {
    const fs::path path = fs::path(::testing::TempDir()) / ("pdf_load_test_" + std::to_string(::getpid()));
    fs::remove_all(path);
    fs::create_directories(path);
    const auto pdf = testing::tiny_pdf();
    std::ofstream(path / "one.pdf", std::ios::binary)
        .write(reinterpret_cast<const char*>(pdf->data()), static_cast<std::streamsize>(pdf->size()));
    return path;
  }();
  return made;
}

// A file that cannot be opened gives an empty vector, not an error.
std::vector<std::uint8_t> read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Runs qpdf in the test's folder; the file it made, read back.
std::vector<std::uint8_t> made_with_qpdf(const std::string& arguments, const std::string& out) {
  // The arguments go through a shell, so quoting in them, such as the '' for an empty user
  // password, is resolved there. Because of the cd, file names in them are relative to the test
  // folder.
  const render::fixtures::Tool tool = render::fixtures::run("cd '" + folder().string() + "' && qpdf " + arguments);
  EXPECT_EQ(tool.status, 0) << tool.output;
  return read(folder() / out);
}

// Joins the one-page file with itself twelve times. The result also stays in the folder as
// twelve.pdf, which the encrypting cases take as input, so this has to run before they are built.
std::vector<std::uint8_t> twelve_pages() {
  std::string pages;
  for (int i = 0; i < 12; ++i) pages += " one.pdf";
  return made_with_qpdf("--empty --pages" + pages + " -- twelve.pdf", "twelve.pdf");
}

TEST(AddedPdf, LoadsWithItsPagesOrIsRefused) {
  const std::vector<std::uint8_t> twelve = twelve_pages();
  std::vector<std::uint8_t> truncated = twelve;
  truncated.resize(truncated.size() / 2);
  // An empty code means the PDF loads. Its row still carries a reason then, engine.already_pdf,
  // because a PDF is not converted again.
  struct Case {
    const char* what;
    std::string name;
    std::vector<std::uint8_t> bytes;
    std::optional<std::uint32_t> pages;
    std::optional<std::string> code;
    bool hint;
  };
  const std::vector<Case> cases = {
      {"a valid PDF of 12 pages", "twelve.pdf", twelve, 12, std::nullopt, false},
      {"a password", "password.pdf",
       made_with_qpdf("--encrypt secret secret 256 -- twelve.pdf password.pdf", "password.pdf"), std::nullopt,
       "engine.pdf_protected", false},
      {"an owner password that restricts printing", "restricted.pdf",
       made_with_qpdf("--encrypt '' owner 256 --print=none -- twelve.pdf restricted.pdf", "restricted.pdf"),
       std::nullopt, "engine.pdf_protected", false},
      {"cut off half way", "truncated.pdf", truncated, std::nullopt, "engine.pdf_damaged", true},
      {"no PDF at all", "garbage.pdf", {'%', 'P', 'D', 'F', '-', '1', '.', '7', '\n', 'x'}, std::nullopt,
       "engine.pdf_damaged", true},
  };
  for (const Case& c : cases) {
    std::vector<LoadedEntry> entries;
    const std::string path = (folder() / c.name).string();
    // The bytes are passed in directly, so truncated.pdf and garbage.pdf never exist on disk; the
    // path only supplies the name shown in the list.
    entries.push_back({path, render::prepare::load_pdf(path, c.bytes)});
    entries.push_back({"notes.md", render::prepare::load_bytes("notes.md", {'#', ' ', 'A', '\n'})});
    slot::Slot slot = slot::Slot::create(std::move(entries), {}, false, core::Lang::En);
    // Set by hand so that the info contains the separate output, whose count is checked below.
    // Left to mode_for, these files would give Merge.
    slot.mode = JobMode::Separate;
    const JobInfo info = info::info_of(1, slot, OutputSource::of(slot).view());
    // The PDF was added first and so has id 1. Looking it up by id keeps the test independent of
    // the order of the rows.
    const FileView& row = *std::find_if(info.files.begin(), info.files.end(), [](const FileView& f) { return f.id == 1; });
    ASSERT_EQ(row.name, c.name) << c.what;
    EXPECT_EQ(row.pages, c.pages) << c.what;
    EXPECT_EQ(row.kind, core::SourceKind::Pdf) << c.what;
    EXPECT_FALSE(row.converts) << c.what;
    EXPECT_EQ(row.status, FileStatus::Skipped) << c.what;
    ASSERT_TRUE(row.reason) << c.what;
    EXPECT_EQ(row.reason->code, c.code.value_or("engine.already_pdf")) << c.what;
    EXPECT_EQ(row.reason->hint.has_value(), c.hint) << c.what;
    // Only the Markdown file becomes a PDF of its own.
    ASSERT_TRUE(info.output.separate) << c.what;
    EXPECT_EQ(info.output.separate->count, 1u) << c.what;
    // Refused PDFs still make the job a combined one.
    EXPECT_EQ(files::mode_for(slot.files), JobMode::Merge) << c.what;
  }
}

TEST(AddedPdf, TheBytesAreKeptOnce) {
  std::vector<std::uint8_t> bytes = twelve_pages();
  // Moving a vector hands over its buffer without copying. If the loaded PDF still points at this
  // address, the bytes were never duplicated on the way.
  const std::uint8_t* data = bytes.data();
  const auto loaded = render::prepare::load_pdf("twelve.pdf", std::move(bytes));
  ASSERT_TRUE(loaded);
  ASSERT_TRUE(loaded->pdf);
  EXPECT_EQ(loaded->pdf->bytes->data(), data);
  EXPECT_EQ(loaded->kind, core::SourceKind::Pdf);
  EXPECT_TRUE(loaded->text.empty());
  EXPECT_FALSE(loaded->raw);
}

}  // namespace pdf_load_test
}  // namespace pilvar::engine
