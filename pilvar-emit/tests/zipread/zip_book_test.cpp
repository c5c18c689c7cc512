/*
 * Opens archives built in memory and checks how ZipBook lists, finds and unpacks their entries,
 * and which error it gives when it refuses. Opening settles the names and the entry count, so bad
 * paths, repeated names and too many entries fail there. Encryption, damaged data and the size and
 * ratio limits come up when an entry is read. A book keeps state between reads: the total of bytes
 * unpacked and the notes on names matched by ignoring case. Several tests make a good archive
 * first and then patch header fields in its bytes.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pilvar/emit/formats/zipread/zip_book.hpp"
#include "support/zip_archive.hpp"

namespace pilvar::emit::formats::zipread {
namespace zip_book_test {

using pilvar::test::ArchiveBytes;
using pilvar::test::make_zip;
using pilvar::test::ZipEntry;
using Kind = FormatError::Kind;

// Takes the bytes by value, so a test that passes a named archive shares a copy and can open or
// patch its own again.
SharedBytes share(ArchiveBytes bytes) { return std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes)); }

std::string text(const epub::source::Bytes& bytes) { return {bytes.begin(), bytes.end()}; }

// ASSERT can't be used here because a value is returned. A failed open is recorded and replaced by
// a one-entry book, so the test goes on to its own checks instead of crashing.
ZipBook open_ok(ArchiveBytes bytes, const BookLimits& limits = BookLimits::standard()) {
  auto book = ZipBook::open(share(std::move(bytes)), limits);
  if (!book.has_value()) {
    ADD_FAILURE() << "open failed: " << book.error().fmt();
    return std::move(ZipBook::open(share(make_zip({{"x", "x"}}))).value());
  }
  return std::move(book).value();
}

// A failed ASSERT leaves this helper but not the test that called it.
void expect_error(const selvo::utils::Expected<epub::source::Bytes, FormatError>& got, const FormatError& expected) {
  ASSERT_FALSE(got.has_value()) << "read " << got.value().size() << " bytes";
  EXPECT_EQ(got.error(), expected) << got.error().fmt();
}

void expect_open_error(ArchiveBytes bytes, const FormatError& expected) {
  auto book = ZipBook::open(share(std::move(bytes)));
  ASSERT_FALSE(book.has_value());
  EXPECT_EQ(book.error(), expected) << book.error().fmt();
}

TEST(ZipBook, ListsAndReadsEntries) {
  ZipBook book = open_ok(make_zip({
      {"mimetype", "application/epub+zip"},
      {"META-INF/", ""},
      {"META-INF/container.xml", "<container/>", true},
      {"OEBPS\\text\\ch1.xhtml", std::string(5000, 'a'), true},
      {"OEBPS/text/ch1.xhtml", "shadowed"},
      {"./", ""},
  }));
  // Folders are left out, and so is "./", which cleans to an empty name. The backslash name cleans
  // to the same path as the entry after it, and the first one wins.
  EXPECT_EQ(book.names(), (std::vector<std::string>{"mimetype", "META-INF/container.xml", "OEBPS/text/ch1.xhtml"}));
  // Keeps one place per stored entry, in archive order, with none for those left out of the names,
  // so an index still matches the archive's own numbering.
  const std::vector<std::optional<std::string>> by_index = {
      "mimetype", std::nullopt, "META-INF/container.xml", "OEBPS/text/ch1.xhtml", std::nullopt, std::nullopt};
  EXPECT_EQ(book.by_index(), by_index);
  EXPECT_EQ(book.limits(), BookLimits::standard());

  auto mimetype = book.read("mimetype");
  ASSERT_TRUE(mimetype.has_value()) << mimetype.error().fmt();
  EXPECT_EQ(text(*mimetype), "application/epub+zip");
  // The asked name is cleaned in the same way as the stored ones, so "images/.." and the double
  // slash drop out.
  auto chapter = book.read("OEBPS/images/../text//ch1.xhtml");
  ASSERT_TRUE(chapter.has_value()) << chapter.error().fmt();
  EXPECT_EQ(text(*chapter), std::string(5000, 'a'));
  auto container = book.read("META-INF\\container.xml");
  ASSERT_TRUE(container.has_value()) << container.error().fmt();
  EXPECT_EQ(text(*container), "<container/>");
  // Unpacked bytes are counted, not packed ones: 20 for the mimetype, 5000 for the chapter and 12
  // for the container.
  EXPECT_EQ(book.total_read(), 20u + 5000u + 12u);
  EXPECT_TRUE(book.notes().empty());
}

TEST(ZipBook, ReadsEmptyEntries) {
  // Covers both ways of storing: no content must come back as an empty success, not as an error.
  ZipBook book = open_ok(make_zip({{"empty.txt", ""}, {"empty.z", "", true}}));
  for (const char* name : {"empty.txt", "empty.z"}) {
    auto got = book.read(name);
    ASSERT_TRUE(got.has_value()) << got.error().fmt();
    EXPECT_TRUE(got->empty());
  }
}

TEST(ZipBook, FallsBackToCaseInsensitiveMatchesWithANote) {
  // The first two names differ in case alone. An exact match goes first and leaves no note;
  // otherwise the earlier entry of the archive is taken. The third name shows that letters outside
  // ASCII are folded too.
  ZipBook book = open_ok(make_zip({{"Text/Ch1.xhtml", "first"}, {"text/CH1.xhtml", "second"}, {"Ärger.txt", "ä"}}));
  EXPECT_EQ(text(book.read("Text/Ch1.xhtml").value()), "first");
  EXPECT_EQ(text(book.read("text/CH1.xhtml").value()), "second");
  EXPECT_TRUE(book.notes().empty());

  EXPECT_EQ(text(book.read("./TEXT/ch1.XHTML").value()), "first");
  EXPECT_EQ(text(book.read("ärger.TXT").value()), "ä");
  EXPECT_EQ(text(book.read("TEXT/ch1.XHTML").value()), "first");
  // A note holds the asked name after cleaning, so "./" is gone, and then the stored name. Asking
  // again adds another note.
  const std::vector<FormatNote> notes = {
      {FormatNote::NameCase{"TEXT/ch1.XHTML", "Text/Ch1.xhtml"}},
      {FormatNote::NameCase{"ärger.TXT", "Ärger.txt"}},
      {FormatNote::NameCase{"TEXT/ch1.XHTML", "Text/Ch1.xhtml"}},
  };
  EXPECT_EQ(book.notes(), notes);

  EXPECT_TRUE(book.has_name("TEXT/CH1.XHTML"));
  EXPECT_TRUE(book.has_name("ÄRGER.TXT"));
  // has_name ignores case but doesn't clean the path, so the leading "./" makes it miss. It adds
  // no note either.
  EXPECT_FALSE(book.has_name("./text/ch1.xhtml"));
  EXPECT_EQ(book.notes().size(), 3u);
}

TEST(ZipBook, RefusesAskedNamesOutsideTheArchiveAndReportsMissingOnes) {
  ZipBook book = open_ok(make_zip({{"a/b.txt", "b"}}));
  // A refused path is reported as it was asked, but a missing one in its cleaned form, as
  // "a/./c.txt" and "a/c.txt" show below.
  expect_error(book.read("a/../../b.txt"), FormatError::zip_bad_path("a/../../b.txt"));
  expect_error(book.read("/a/b.txt"), FormatError::zip_bad_path("/a/b.txt"));
  expect_error(book.read("C:\\a\\b.txt"), FormatError::zip_bad_path("C:\\a\\b.txt"));
  expect_error(book.read("a/./c.txt"), FormatError::zip_missing("a/c.txt"));
  // A folder that exists just as part of another entry's path is not an entry.
  expect_error(book.read("a"), FormatError::zip_missing("a"));
  expect_error(book.read(""), FormatError::zip_missing(""));
  // Cleaning works on the text alone, so the folder x doesn't have to exist.
  EXPECT_EQ(text(book.read("x/../a/b.txt").value()), "b");
  EXPECT_TRUE(book.notes().empty());
}

// One bad name makes the whole archive unusable, even next to a good entry and even when it names
// a folder. The error quotes the name as stored.
TEST(ZipBook, RefusesStoredNamesOutsideTheArchive) {
  for (const char* stored : {"../evil.txt", "/etc/passwd", "a/../../evil", "C:/evil", "x/../c:evil", "..\\evil",
                             "../folder/"}) {
    expect_open_error(make_zip({{"fine.txt", "ok"}, {stored, "x"}}), FormatError::zip_bad_path(stored));
  }
}

TEST(ZipBook, RefusesANameStoredTwice) {
  ArchiveBytes bytes = make_zip({{"dup-a.txt", "one"}, {"dup-b.txt", "two"}});
  // The new name has the same length as the old, so the offsets and sizes in the headers stay
  // right. Unlike two spellings that clean to one path, an identical stored name counts as damage.
  pilvar::test::replace_all(bytes, "dup-b.txt", "dup-a.txt");
  expect_open_error(bytes, FormatError::zip_damaged("two entries have the same name"));
}

TEST(ZipBook, RefusesTooManyDeclaredEntriesWithoutReadingThem) {
  // The end record's count is checked before the central directory, which
  // here is cut away.
  ArchiveBytes bytes = make_zip({{"a", "a"}});
  pilvar::test::set_declared_count(bytes, 20'001);
  const auto end = pilvar::test::find_signature(bytes, pilvar::test::kEndRecord).back();
  bytes.erase(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(end));
  expect_open_error(bytes, FormatError::zip_too_many_entries(20'000));

  ArchiveBytes exactly = make_zip({{"a", "a"}, {"b", "b"}, {"c", "c"}});
  BookLimits limits = BookLimits::standard();
  // The limit is inclusive: three entries pass a limit of 3 and fail a limit of 2. The error
  // carries the limit, not the count.
  limits.max_entries = 3;
  EXPECT_TRUE(ZipBook::open(share(exactly), limits).has_value());
  limits.max_entries = 2;
  auto over = ZipBook::open(share(exactly), limits);
  ASSERT_FALSE(over.has_value());
  EXPECT_EQ(over.error(), FormatError::zip_too_many_entries(2));
}

TEST(ZipBook, CountsEntriesThroughTheReaderWhenTheEndRecordDoesNotTell) {
  // 0xFFFF entries: the 16-bit count says "see elsewhere" and there is no
  // ZIP64 record, so the reader's own count decides.
  std::vector<ZipEntry> entries;
  entries.reserve(0xFFFF);
  for (int i = 0; i < 0xFFFF; ++i) entries.push_back({std::to_string(i), ""});
  expect_open_error(make_zip(entries), FormatError::zip_too_many_entries(20'000));
}

TEST(ZipBook, RefusesDamagedArchives) {
  const ArchiveBytes good = make_zip({{"a.txt", std::string(300, 'a'), true}});
  // Cutting 30 bytes removes the whole 22-byte end record and part of the directory before it.
  const ArchiveBytes truncated(good.begin(), good.end() - 30);
  ArchiveBytes no_directory = good;
  // Keeps the first 10 bytes and the 22-byte end record, so the record is found but the directory
  // it describes is gone.
  no_directory.erase(no_directory.begin() + 10, no_directory.end() - 22);
  const std::vector<ArchiveBytes> cases = {{}, ArchiveBytes(100, 'x'), truncated, no_directory};
  for (const ArchiveBytes& bytes : cases) {
    auto book = ZipBook::open(share(bytes));
    ASSERT_FALSE(book.has_value()) << bytes.size();
    EXPECT_EQ(book.error().kind(), Kind::ZipDamaged);
    EXPECT_FALSE(book.error().detail().value_or("").empty());
  }
  EXPECT_FALSE(ZipBook::open(nullptr).has_value());
}

TEST(ZipBook, RefusesEncryptedEntries) {
  ArchiveBytes bytes = make_zip({{"plain.txt", "plain"}, {"secret.txt", "secret", true}});
  // The lowest flag bit marks an entry as encrypted. The archive still opens and its other entry
  // can still be read; the error names the stored entry, not the spelling asked for.
  pilvar::test::set_field(bytes, 1, pilvar::test::kFlags, 1);
  ZipBook book = open_ok(bytes);
  expect_error(book.read("SECRET.TXT"), FormatError::zip_encrypted("secret.txt"));
  EXPECT_EQ(book.total_read(), 0u);
  EXPECT_EQ(text(book.read("plain.txt").value()), "plain");
}

TEST(ZipBook, RefusesDamagedEntryData) {
  const std::string content(4000, 'q');
  ArchiveBytes wrong_crc = make_zip({{"a.txt", content, true}, {"b.txt", content}});
  pilvar::test::set_field(wrong_crc, 0, pilvar::test::kCrc, 0x12345678);
  pilvar::test::set_field(wrong_crc, 1, pilvar::test::kCrc, 0x12345678);

  ArchiveBytes bad_stream = make_zip({{"a.txt", content, true}});
  const auto local = pilvar::test::find_signature(bad_stream, pilvar::test::kLocalHeader).front();
  // The first byte of a Deflate stream holds its block type; 0b11 is reserved.
  bad_stream.at(local + 30 + 5) = 0x07;

  ArchiveBytes other_method = make_zip({{"a.txt", content, true}});
  // Method 12 is neither stored (0) nor Deflate (8).
  pilvar::test::set_field(other_method, 0, pilvar::test::kMethod, 12);

  // Stored data that claims to run past the end of the archive.
  ArchiveBytes cut_data = make_zip({{"a.txt", content}});
  pilvar::test::set_field(cut_data, 0, pilvar::test::kPackedSize, 1'000'000);
  pilvar::test::set_field(cut_data, 0, pilvar::test::kUnpackedSize, 1'000'000);

  for (ArchiveBytes* bytes : {&wrong_crc, &bad_stream, &other_method, &cut_data}) {
    // All four archives open without complaint, as the damage shows when the entry is read. A
    // failed read must not add to the total.
    ZipBook book = open_ok(*bytes);
    auto got = book.read("a.txt");
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error().kind(), Kind::ZipDamaged) << got.error().fmt();
    EXPECT_FALSE(got.error().detail().value_or("").empty());
    EXPECT_EQ(book.total_read(), 0u);
  }
  // The loop reads a.txt, which is deflated in this archive; b.txt proves that the checksum is
  // also compared for stored data.
  ZipBook stored = open_ok(wrong_crc);
  auto got = stored.read("b.txt");
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error().kind(), Kind::ZipDamaged) << got.error().fmt();
}

TEST(ZipBook, StopsEntriesPackedTooTightly) {
  // Two MiB of zeros shrink to a few kilobytes when deflated. The same content stored unpacked has
  // a ratio of 1 and passes below, so it is the ratio that stops the first read and not the size.
  const std::string zeros(2 << 20, '\0');
  ZipBook deflated = open_ok(make_zip({{"bomb.bin", zeros, true}}));
  expect_error(deflated.read("bomb.bin"), FormatError::zip_ratio("bomb.bin"));
  EXPECT_EQ(deflated.total_read(), 0u);

  ZipBook stored = open_ok(make_zip({{"plain.bin", zeros}}));
  auto got = stored.read("plain.bin");
  ASSERT_TRUE(got.has_value()) << got.error().fmt();
  EXPECT_EQ(got->size(), zeros.size());

  // Sizes recorded in the headers are not trusted: the bytes unpacked are
  // what the limits count.
  ArchiveBytes lying = make_zip({{"bomb.bin", zeros, true}});
  // Judged by the recorded 10 bytes, the entry would look smaller than its packed data, so a check
  // of the headers alone would miss it.
  pilvar::test::set_field(lying, 0, pilvar::test::kUnpackedSize, 10);
  ZipBook liar = open_ok(lying);
  expect_error(liar.read("bomb.bin"), FormatError::zip_ratio("bomb.bin"));

  // Below the floor the ratio does not bind.
  ZipBook small = open_ok(make_zip({{"small.bin", std::string(1 << 20, '\0'), true}}));
  EXPECT_TRUE(small.read("small.bin").has_value());
}

TEST(ZipBook, CapsTheSizeOfOneEntry) {
  BookLimits limits = BookLimits::standard();
  limits.max_entry = 200'000;
  const std::string exact(200'000, 'e');
  // The limit is inclusive, so 200,000 bytes fit and one more is refused, both stored and
  // deflated. The deflated entry is packed very tightly as well, but it stays under the ratio's
  // floor, so the size error is the one reported.
  ZipBook book = open_ok(make_zip({{"exact.bin", exact}, {"over.bin", exact + "!"}, {"over.z", exact + "!", true}}),
                         limits);
  auto fits = book.read("exact.bin");
  ASSERT_TRUE(fits.has_value()) << fits.error().fmt();
  EXPECT_EQ(fits->size(), exact.size());
  expect_error(book.read("over.bin"), FormatError::zip_entry_too_large(200'000, "over.bin"));
  expect_error(book.read("OVER.Z"), FormatError::zip_entry_too_large(200'000, "over.z"));
  EXPECT_EQ(book.total_read(), exact.size());
}

TEST(ZipBook, CapsTheTotalOfAllReads) {
  BookLimits limits = BookLimits::standard();
  limits.max_total = 250;
  // Two reads of a make 200, and 51 more would make 251, one over the limit. The refused read
  // leaves the total at 200, and raising the limit by one lets the same reads pass.
  ZipBook book = open_ok(make_zip({{"a", std::string(100, 'a')}, {"b", std::string(51, 'b'), true}}), limits);
  ASSERT_TRUE(book.read("a").has_value());
  ASSERT_TRUE(book.read("a").has_value());  // a second read counts again
  EXPECT_EQ(book.total_read(), 200u);
  expect_error(book.read("b"), FormatError::zip_too_large(250));
  EXPECT_EQ(book.total_read(), 200u);
  limits.max_total = 251;
  ZipBook roomier = open_ok(make_zip({{"a", std::string(100, 'a')}, {"b", std::string(51, 'b'), true}}), limits);
  ASSERT_TRUE(roomier.read("a").has_value());
  ASSERT_TRUE(roomier.read("a").has_value());
  ASSERT_TRUE(roomier.read("b").has_value());
  EXPECT_EQ(roomier.total_read(), 251u);
}

TEST(ZipBook, ServesAsABookSource) {
  // Goes through the base class pointer, as a reader of books would. The single note at the end
  // comes from read, since has_name adds none.
  std::unique_ptr<epub::source::BookSource> source =
      std::make_unique<ZipBook>(open_ok(make_zip({{"OPS/Book.opf", "<package/>"}})));
  EXPECT_EQ(source->names(), std::vector<std::string>{"OPS/Book.opf"});
  EXPECT_TRUE(source->has_name("ops/book.OPF"));
  EXPECT_EQ(text(source->read("ops/book.opf").value()), "<package/>");
  EXPECT_EQ(source->notes().size(), 1u);
}

}  // namespace zip_book_test
}  // namespace pilvar::emit::formats::zipread
