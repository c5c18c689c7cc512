// Loading sources: the kind from the name and the first bytes, the size
// limits read from the file's metadata, decoding and counts, the large
// marks, the loaders of images, PDFs, notebooks and books, pasted content
// and the names every source is shown by.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "pilvar/core/i18n.hpp"
#include "pilvar/emit/formats/epub/read.hpp"
#include "pilvar/render/prepare.hpp"
#include "support/inputs.hpp"
#include "support/render_fixtures.hpp"
#include "support/scratch_folder.hpp"

namespace pilvar::render {
namespace prepare_test {

using prepare::Loaded;
using Code = EngineError::Variant;
using core::SourceKind;

// The file `name` with `content` in a scratch folder, loaded.
prepare::LoadResult load_file(const test::ScratchFolder& folder, const std::string& name, const std::string& content) {
  folder.file(name, content);
  return prepare::load((folder.path() / name).string());
}

// A file of `size` bytes that takes no room on disk.
std::string sparse_file(const test::ScratchFolder& folder, const std::string& name, std::uint64_t size) {
  folder.file(name, "");
  const std::filesystem::path path = folder.path() / name;
  // Growing the empty file sets the size its metadata reports without writing data, so a file of
  // hundreds of megabytes costs the test next to nothing. What was added reads back as zero bytes.
  std::filesystem::resize_file(path, size);
  return path.string();
}

// Puts a zero byte at each multiple of 7, from the very first byte on, and otherwise the low byte
// of the index: 6 gives 6, 7 gives 0, 8 gives 8, 300 gives 44. Control bytes and zeros near the
// start keep it from passing for text, even when just the head is looked at.
std::string binary_bytes() {
  std::string out;
  for (int i = 0; i < 512; ++i) out += static_cast<char>(i % 7 == 0 ? 0 : i % 256);
  return out;
}

// One row of the table below. With `kind` set the load must succeed and the remaining fields are
// ignored; with nullopt it must fail and all three are compared.
struct KindCase {
  const char* name;
  std::string content;
  std::optional<SourceKind> kind;  // else the refusal below
  Code refusal = Code::Unknown;
  // The empty defaults are expectations too: a refused row that leaves out `ext` or `hint` demands
  // that the error carries none.
  const char* ext = "";
  const char* hint = "";
};

// Lets gtest print a failing row by its file name.
std::ostream& operator<<(std::ostream& out, const KindCase& c) { return out << c.name; }

class KindChoice : public ::testing::TestWithParam<KindCase> {};

TEST_P(KindChoice, FollowsTheNameThenTheContent) {
  const KindCase& c = GetParam();
  const test::ScratchFolder folder;
  const auto loaded = load_file(folder, c.name, c.content);
  if (c.kind) {
    // What is streamed after the assertion is evaluated just on failure, so error() is not asked
    // of a result that holds a value.
    ASSERT_TRUE(loaded) << loaded.error().code();
    EXPECT_EQ(loaded->kind, *c.kind);
    return;
  }
  // Has to stop the test here: the lines below read error(), which a successful load doesn't have.
  ASSERT_FALSE(loaded);
  EXPECT_EQ(loaded.error().variant(), c.refusal) << loaded.error().code();
  EXPECT_EQ(loaded.error().ext, c.ext);
  EXPECT_EQ(loaded.error().hint_key, c.hint);
}

// The last extension decides, in either case: "notes.Md.txt" is text. A name that settles nothing,
// such as ".tar" or no extension, leaves it to the content, so the same "tar" ending is refused
// with binary bytes and accepted with words. A ".config" is code when its first character past the
// white space is "<". The rows have no name generator, so gtest numbers them; file names with dots
// would not be valid test names.
INSTANTIATE_TEST_SUITE_P(
    Names, KindChoice,
    ::testing::Values(KindCase{"notes.MD", "# Notes\n", SourceKind::Markdown},
                      KindCase{"notes.Md.txt", "# Notes\n", SourceKind::Text},
                      KindCase{"archive.tar", binary_bytes(), std::nullopt, Code::Unknown},
                      KindCase{"list.tar", "just some text\n", SourceKind::Text},
                      KindCase{".bashrc", "export A=1\n", SourceKind::Text},
                      KindCase{"Makefile", binary_bytes(), std::nullopt, Code::Unknown},
                      KindCase{"trailing.", "text\n", SourceKind::Text},
                      KindCase{"web.config", "  \n <configuration/>\n", SourceKind::Code},
                      KindCase{"ini.config", "[section]\nkey=1\n", SourceKind::Text},
                      KindCase{"report.DOCX", "PK", std::nullopt, Code::Excluded, "docx", "kind.hint.office"},
                      KindCase{"page.html", "<p>x</p>", std::nullopt, Code::Excluded, "html", "kind.hint.web"},
                      KindCase{"book.azw3", "x", std::nullopt, Code::Excluded, "azw3", "kind.hint.kindle"},
                      KindCase{"data.plist", "bplist00\x01\x02", std::nullopt, Code::BinaryPlist},
                      KindCase{"song.lrc", "[00:01.00]La\n", SourceKind::Lyrics},
                      KindCase{"table.TSV", "a\tb\n", SourceKind::Table},
                      KindCase{"photo.jpg", fixtures::encoded_picture(".png"), SourceKind::Image},
                      KindCase{"fake.JPG", "not a picture at all", std::nullopt, Code::NotAnImage, "jpg"},
                      KindCase{"broken.pdf", "%PDF-1.7\nnothing\n", std::nullopt, Code::PdfDamaged}));

TEST(Load, CountsWhatTheTextHolds) {
  const test::ScratchFolder folder;
  // The two escapes take 5 and 4 bytes, "red" 3 and " line" with its newline 6: 18 bytes in, which
  // `raw` must still hold after the cleaned text has shrunk to 9.
  const auto log = load_file(folder, "run.log", "\x1b[31mred\x1b[0m line\n");
  ASSERT_TRUE(log);
  EXPECT_EQ(log->kind, SourceKind::Text);
  EXPECT_EQ(log->color_codes, 2u);
  EXPECT_GE(log->removed, 2u);
  EXPECT_EQ(log->text, "red line\n");
  ASSERT_TRUE(log->raw);
  EXPECT_EQ(log->raw->bytes->size(), 18u);

  const auto md = load_file(folder, "readme.md", "# Title\n");
  ASSERT_TRUE(md);
  EXPECT_FALSE(md->color_codes);

  const auto plist = load_file(folder, "info.plist", inputs::small_plist());
  ASSERT_TRUE(plist);
  EXPECT_EQ(plist->kind, SourceKind::Code);
  EXPECT_TRUE(plist->values);

  const auto empty = load_file(folder, "empty.txt", "");
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->kind, SourceKind::Text);
  EXPECT_EQ(empty->text, "");

  // An \xe9 before a space is not valid UTF-8, so the loader has to settle on a single-byte
  // encoding; the plain words give the detection more to go on. The literal is split before the
  // last "e" because a hex escape swallows following hex digits, and \xe9e would be one value too
  // big for a char. The expected "café" is UTF-8.
  const auto latin = load_file(folder, "latin.txt", "caf\xe9 cr\xe8" "me br\xfbl\xe9" "e and more words to detect\n");
  ASSERT_TRUE(latin);
  EXPECT_NE(latin->text.find("café"), std::string::npos) << latin->text;
}

// Two bytes a row keep the files small: 1,000,001 rows are about 2 MB, far below the size limit
// for text, so the row limit is what refuses them.
std::string records(std::uint64_t count) {
  std::string out;
  out.reserve(count * 2);
  for (std::uint64_t i = 0; i < count; ++i) out += "1\n";
  return out;
}

TEST(Load, TablesAreCountedAndLimited) {
  const test::ScratchFolder folder;
  struct Case {
    std::uint64_t rows;
    bool large;
    bool refused;
  };
  // Both limits are inclusive: 100,000 rows are still not large and 100,001 are. The first record
  // counts as a row like the others. A refusal reports the real number of rows next to the
  // maximum; `large` is not looked at there.
  for (const Case& c : {Case{100'000, false, false}, Case{100'001, true, false}, Case{1'000'001, false, true}}) {
    const auto loaded = load_file(folder, "t.csv", records(c.rows));
    if (c.refused) {
      ASSERT_FALSE(loaded);
      EXPECT_EQ(loaded.error().variant(), Code::TooManyRows);
      EXPECT_EQ(loaded.error().size, c.rows);
      EXPECT_EQ(loaded.error().max, 1'000'000u);
      continue;
    }
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->rows, c.rows);
    EXPECT_EQ(loaded->large, c.large) << c.rows;
  }
}

TEST(Load, LargeTextIsMarked) {
  const test::ScratchFolder folder;
  for (const std::uint64_t size : {std::uint64_t{8'388'608}, std::uint64_t{8'388'609}}) {
    std::string text(size, 'a');
    // Newlines overwrite characters instead of being inserted, which gives lines of 80 bytes and
    // leaves the size exactly on the boundary (8 MiB) or one byte past it.
    for (std::size_t i = 79; i < text.size(); i += 80) text[i] = '\n';
    const auto loaded = load_file(folder, "big.txt", text);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->large, size > 8'388'608) << size;
  }
}

// Refused on the size the file system reports, before anything is read.
TEST(Load, OversizedFilesAreRefusedUnread) {
  const test::ScratchFolder folder;
  // One byte past 200 MiB. The file holds no PDF header, so a loader that parsed it first would
  // report damage and not its size.
  const auto pdf = prepare::load(sparse_file(folder, "huge.pdf", 209'715'201));
  ASSERT_FALSE(pdf);
  EXPECT_EQ(pdf.error().variant(), Code::TooLarge);
  EXPECT_EQ(pdf.error().size, 209'715'201u);
  EXPECT_EQ(pdf.error().max, 209'715'200u);

  // Text kinds are laid out whole: their limit is lower, and it holds
  // before more than the head is read.
  for (const char* name : {"huge.txt", "huge.md", "huge.csv", "huge.json"}) {
    const auto text = prepare::load(sparse_file(folder, name, 33'554'433));
    ASSERT_FALSE(text) << name;
    EXPECT_EQ(text.error().variant(), Code::TooLarge) << name;
    EXPECT_EQ(text.error().size, 33'554'433u) << name;
    EXPECT_EQ(text.error().max, 33'554'432u) << name;
  }
  // Bytes already in memory have no metadata to ask, yet the limit of 32 MiB must hold for them as
  // well.
  const auto bytes = prepare::load_bytes("huge.txt", std::vector<std::uint8_t>(33'554'433, 'a'));
  ASSERT_FALSE(bytes);
  EXPECT_EQ(bytes.error().max, 33'554'432u);

  // Notebooks have a higher limit of their own, passed here by one byte over 256 MiB, and the
  // refusal arrives as a format error with its own code. The upper-case extension must lead to the
  // same check.
  const auto notebook = prepare::load(sparse_file(folder, "huge.IPYNB", 268'435'457));
  ASSERT_FALSE(notebook);
  ASSERT_TRUE(notebook.error().format);
  EXPECT_EQ(notebook.error().code(), "notebook.too_large");
}

TEST(Load, UnreadablePathsFailToRead) {
  const test::ScratchFolder folder;
  // The explicit length of 12 keeps the zero byte in the string; without it the path would end at
  // "bad". The error must give back the whole path, not the part before the zero.
  for (const std::string& path : {(folder.path() / "missing.txt").string(), std::string("bad\0name.txt", 12)}) {
    const auto loaded = prepare::load(path);
    ASSERT_FALSE(loaded);
    EXPECT_EQ(loaded.error().variant(), Code::Read);
    EXPECT_EQ(loaded.error().path, path);
    EXPECT_TRUE(loaded.error().io);
  }
}

// A device or a pipe is not read: one never ends, the other may never
// answer.
TEST(Load, DevicesAndPipesAreRefused) {
  const test::ScratchFolder folder;
  // The ".txt" names make both look like ordinary text, so the refusal has to come from the type
  // of the file, seen through the link.
  folder.link("/dev/zero", "endless.txt");
  const std::string pipe = (folder.path() / "pipe.txt").string();
  // Nothing ever writes to this pipe. A plain open for reading would wait for a writer and hang
  // the test instead of failing it.
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  for (const std::string& path : {(folder.path() / "endless.txt").string(), pipe}) {
    const auto loaded = prepare::load(path);
    ASSERT_FALSE(loaded) << path;
    EXPECT_EQ(loaded.error().variant(), Code::Read) << path;
  }
}

TEST(Load, NotebooksAndBooks) {
  const test::ScratchFolder folder;
  const auto notebook = load_file(folder, "nb.ipynb", inputs::small_notebook());
  ASSERT_TRUE(notebook) << notebook.error().code();
  EXPECT_EQ(notebook->kind, SourceKind::Notebook);
  EXPECT_TRUE(notebook->notebook);
  EXPECT_FALSE(notebook->large);
  // A notebook's content sits in its parsed form; `text` stays empty.
  EXPECT_TRUE(notebook->text.empty());

  const test::ArchiveBytes zip = test::make_zip(inputs::small_book());
  const auto archive = load_file(folder, "book.epub", std::string(zip.begin(), zip.end()));
  ASSERT_TRUE(archive) << archive.error().code();
  EXPECT_EQ(archive->kind, SourceKind::Ebook);
  ASSERT_TRUE(archive->book);
  EXPECT_EQ(archive->book->chapters.size(), 2u);
  EXPECT_FALSE(archive->large);

  // The same entries as plain files in a folder: load() takes the folder's path, recognises a book
  // and keeps the folder itself as the path.
  for (const test::ZipEntry& entry : inputs::small_book()) folder.file("unpacked/" + entry.name, entry.data);
  const auto unpacked = prepare::load((folder.path() / "unpacked").string());
  ASSERT_TRUE(unpacked) << unpacked.error().code();
  EXPECT_EQ(unpacked->kind, SourceKind::Ebook);
  EXPECT_EQ(*unpacked->path(), (folder.path() / "unpacked").string());
}

TEST(Load, BrokenBooksGiveTheArchiveErrors) {
  const test::ScratchFolder folder;
  // The writer refuses a name twice: the second is renamed in the bytes.
  std::vector<test::ZipEntry> twice = inputs::small_book();
  twice.push_back({"OEBPS/c9.xhtml", test::chapter("<p>again</p>")});
  test::ArchiveBytes duplicated = test::make_zip(twice);
  // Both names have the same length, so the sizes and offsets recorded in the archive still fit.
  // The name stands in the entry's own header and in the central directory, and both must change.
  // ZIP checksums cover the data and not the names, which leaves the duplicate as the one defect.
  test::replace_all(duplicated, "OEBPS/c9.xhtml", "OEBPS/c1.xhtml");
  std::vector<test::ZipEntry> climbing = inputs::small_book();
  // One entry whose path leads out of the book is enough to refuse the whole archive; it is not
  // skipped.
  climbing.push_back({"../outside.txt", "x"});
  const test::ArchiveBytes escaping = test::make_zip(climbing);
  struct Case {
    const char* name;
    std::string bytes;
    const char* code;
  };
  // The junk file starts with the signature of a ZIP end record, but no valid record follows.
  for (const Case& c : {Case{"dup.epub", std::string(duplicated.begin(), duplicated.end()), "zip.damaged"},
                        Case{"escape.epub", std::string(escaping.begin(), escaping.end()), "zip.bad_path"},
                        Case{"junk.epub", "PK\x05\x06 not an archive", "zip.damaged"}}) {
    const auto loaded = load_file(folder, c.name, c.bytes);
    ASSERT_FALSE(loaded) << c.name;
    EXPECT_EQ(loaded.error().code(), c.code) << c.name;
  }
  // Loads the file the loop left in the folder. Duplicate and junk share the code "zip.damaged",
  // so the detail is what proves that the repeated name was found.
  const auto dup = prepare::load((folder.path() / "dup.epub").string());
  ASSERT_FALSE(dup);
  EXPECT_EQ(dup.error().format->detail(), "two entries have the same name");
}

// Seconds since the epoch and the offset from UTC in seconds. The two hours carry the time past
// midnight, so a title that forgot the offset would show 2025-12-14 instead of the expected 15th.
constexpr prepare::PasteTime kPastedAt{1'765'755'000, 2 * 3600};  // 2025-12-14 23:30 UTC, 01:30 local

TEST(Paste, TextIsCleanedAndKinded) {
  // A paste has no file name, so the kind comes from the text alone. Line ends become "\n", the
  // first heading is kept for naming, and no raw bytes are stored, unlike for a log file.
  const auto markdown = prepare::load_source(prepare::PastedText{"# Notes\r\n\r\n- one\r\n- two\r\n", kPastedAt});
  ASSERT_TRUE(markdown);
  EXPECT_EQ(markdown->kind, SourceKind::Markdown);
  EXPECT_EQ(markdown->text, "# Notes\n\n- one\n- two\n");
  const auto& origin = std::get<prepare::PastedOrigin>(markdown->origin);
  EXPECT_EQ(origin.heading, "Notes");
  EXPECT_FALSE(markdown->raw);

  const auto prose = prepare::load_source(prepare::PastedText{"Just a sentence\x07 of prose.", kPastedAt});
  ASSERT_TRUE(prose);
  EXPECT_EQ(prose->kind, SourceKind::Text);
  EXPECT_FALSE(std::get<prepare::PastedOrigin>(prose->origin).heading);
  EXPECT_EQ(prose->removed, 1u);
}

TEST(Paste, TextUpToTheLimit) {
  // The limit of 20 MiB is inclusive and lower than the one for text files: the second size is a
  // single byte over.
  for (const std::size_t size : {std::size_t{20'971'520}, std::size_t{20'971'521}}) {
    const auto loaded = prepare::load_source(prepare::PastedText{std::string(size, 'a'), kPastedAt});
    EXPECT_EQ(loaded.has_value(), size == 20'971'520) << size;
    if (!loaded) EXPECT_EQ(loaded.error().code(), "paste.too_large");
  }
}

TEST(Paste, ImagesAreNamedAsImages) {
  const std::string png = fixtures::encoded_picture(".png");
  const auto image = prepare::load_source(
      prepare::PastedImage{std::make_shared<const std::vector<std::uint8_t>>(png.begin(), png.end()), kPastedAt});
  ASSERT_TRUE(image);
  EXPECT_EQ(image->kind, SourceKind::Image);
  EXPECT_EQ(image->paste_title(core::Lang::En), "Pasted image 2025-12-15");
  EXPECT_EQ(image->display_name(core::Lang::En), "Pasted image 2025-12-15");
  EXPECT_EQ(image->file_token(core::Lang::En), "Pasted image 2025-12-15");

  // Four bytes that are no picture: the refusal comes when the paste is taken in, before there is
  // a source to name.
  const auto junk = prepare::pasted_image(std::make_shared<const std::vector<std::uint8_t>>(4, 'x'), kPastedAt);
  ASSERT_FALSE(junk);
  EXPECT_EQ(junk.error().variant(), Code::ImageUnreadable);
  EXPECT_EQ(junk.error().detail, "not PNG");
}

TEST(Names, OfFilesAndPastes) {
  // Sets nothing but the origin, so the names below can come from the path alone; no file needs to
  // exist.
  const auto named = [](std::string path) {
    Loaded loaded;
    loaded.origin = prepare::FileOrigin{std::move(path)};
    return loaded;
  };
  struct Case {
    const char* path;
    const char* token;
    const char* stem;
  };
  // The stem loses just the last extension, and a leading dot doesn't start one: ".profile" stays
  // whole. "/" has no last part and gives empty names. The byte \xff can't occur in UTF-8 and is
  // replaced by U+FFFD, the three bytes ef bf bd, in the token and the stem alike.
  for (const Case& c : {Case{"/docs/report.final.md", "report.final.md", "report.final"},
                        Case{"/home/.profile", ".profile", ".profile"}, Case{"README", "README", "README"},
                        Case{"/", "", ""}, Case{"bad\xff.txt", "bad\xef\xbf\xbd.txt", "bad\xef\xbf\xbd"}}) {
    const Loaded loaded = named(c.path);
    EXPECT_EQ(loaded.file_token(core::Lang::En), c.token) << c.path;
    EXPECT_EQ(loaded.display_name(core::Lang::En), c.token) << c.path;
    EXPECT_EQ(loaded.title_stem(core::Lang::En), c.stem) << c.path;
  }
  const auto pasted = prepare::load_source(prepare::PastedText{"plain words", kPastedAt});
  ASSERT_TRUE(pasted);
  // Pasted text is displayed under a translated fixed name while its title carries the local date;
  // a pasted image uses the dated title for both.
  EXPECT_EQ(pasted->display_name(core::Lang::En), core::i18n::t(core::Lang::En, "paste.file_name"));
  EXPECT_EQ(pasted->paste_title(core::Lang::En), "Pasted 2025-12-15");
}

}  // namespace prepare_test
}  // namespace pilvar::render
