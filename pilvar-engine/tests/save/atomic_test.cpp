/*
 * Runs write_atomic against real folders and checks what a reader would then find: the target's
 * bytes and any temporary left beside it. To inject a fault, a test copies the table from
 * system_calls(), swaps single entries for lambdas that forward to the real call when they don't
 * fail, and passes the table in. The lambdas capture nothing, so their counters and settings live
 * in static or namespace-scope variables that have to be set before the write. The kill test
 * instead forks a real writer and inspects the folder after SIGKILL.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "pilvar/engine/save/atomic.hpp"

namespace pilvar::engine::save::atomic {
namespace atomic_test {

namespace fs = std::filesystem;

// A fresh folder for one test, removed afterwards.
class Folder {
 public:
  explicit Folder(const fs::path& parent = fs::temp_directory_path()) {
    path_ = parent / ("pilvar-atomic-" + token_hex(unique_token()));
    fs::create_directories(path_);
  }
  ~Folder() {
    std::error_code ignored;
    // The overload with an error code reports a failed removal there; thrown out of a destructor,
    // it would end the whole test program.
    fs::remove_all(path_, ignored);
  }
  // A copy would own the same path, and whichever was destroyed first would delete the folder
  // under the other.
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// The size is asked first, and file_size throws for a missing file, so a lost target fails the
// test instead of reading as empty.
std::string read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::string text(fs::file_size(path), '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  return text;
}

void put(const fs::path& path, const std::string& text) {
  // The stream is a temporary object, so it is flushed and closed at the end of this statement,
  // before a test goes on to read or replace the file.
  std::ofstream(path, std::ios::binary) << text;
}

// The temporary files the writer left in the folder.
std::vector<fs::path> temporaries(const fs::path& folder) {
  std::vector<fs::path> found;
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (entry.path().filename().string().find(".pilvar-") != std::string::npos) found.push_back(entry.path());
  }
  return found;
}

TEST(WriteAtomic, ReplacesAnExistingFile) {
  const Folder folder;
  const fs::path target = folder.path() / "report.pdf";
  put(target, "old");
  ASSERT_TRUE(write_atomic(target, "new bytes", Mode::Replace));
  EXPECT_EQ(read(target), "new bytes");
  EXPECT_TRUE(temporaries(folder.path()).empty());
}

TEST(WriteAtomic, NoReplaceWritesANewNameAndRefusesATakenOne) {
  const Folder folder;
  const fs::path target = folder.path() / "report.pdf";
  ASSERT_TRUE(write_atomic(target, "first", Mode::NoReplace));
  EXPECT_EQ(read(target), "first");
  const auto again = write_atomic(target, "second", Mode::NoReplace);
  ASSERT_FALSE(again);
  // The comparison with std::errc goes through the portable condition, so the system's EEXIST
  // matches.
  EXPECT_EQ(again.error(), std::errc::file_exists);
  EXPECT_EQ(read(target), "first");
  EXPECT_TRUE(temporaries(folder.path()).empty());
}

TEST(WriteAtomic, WritesAnEmptyFileAndRefusesAPathWithoutAName) {
  const Folder folder;
  ASSERT_TRUE(write_atomic(folder.path() / "empty", "", Mode::NoReplace));
  EXPECT_EQ(fs::file_size(folder.path() / "empty"), 0u);
  // The last part of this path is "..", which can't name a file to write.
  EXPECT_EQ(write_atomic(folder.path() / "..", "x", Mode::Replace).error(), std::errc::invalid_argument);
}

TEST(WriteAtomic, ATemporaryNameHoldsOnlyTheFirst32Characters) {
  const Folder folder;
  const std::string name(40, 'n');
  // Holds the last path opened through the table, so the checks below rely on the temporary being
  // the last thing opened that way.
  static fs::path seen;
  SystemCalls calls = system_calls();
  calls.open = [](const char* path, int flags, mode_t mode) {
    seen = path;
    return system_calls().open(path, flags, mode);
  };
  ASSERT_TRUE(write_atomic(folder.path() / name, "x", Mode::Replace, calls));
  const std::string temp = seen.filename().string();
  // The 40-character name is cut to 32: one dot, 32 letters and the 8 characters of ".pilvar-"
  // make 41. With 16 hex digits and ".tmp" the whole name is 61 long.
  EXPECT_EQ(temp.substr(0, 41), "." + std::string(32, 'n') + ".pilvar-");
  EXPECT_EQ(temp.size(), 1 + 32 + 8 + 16 + 4);
  EXPECT_TRUE(temp.ends_with(".tmp"));
}

// Short writes and interrupted calls still write every byte.
TEST(WriteAtomic, RepeatsShortAndInterruptedWrites) {
  const Folder folder;
  static int calls_made;
  calls_made = 0;
  SystemCalls calls = system_calls();
  calls.write = [](int fd, const void* data, std::size_t size) -> ssize_t {
    // Every third call is interrupted and the others take at most 7 bytes, so 1000 bytes need at
    // least 143 successful writes, with 71 interruptions before the last of them.
    if (++calls_made % 3 == 0) {
      errno = EINTR;
      return -1;
    }
    return system_calls().write(fd, data, size < 7 ? size : 7);
  };
  calls.fsync = [](int fd) {
    static bool interrupted = false;
    // Interrupts the first flush; a writer that took EINTR for a real failure would make the
    // assertion below fail.
    if (!interrupted) {
      interrupted = true;
      errno = EINTR;
      return -1;
    }
    return system_calls().fsync(fd);
  };
  const std::string text(1000, 'a');
  ASSERT_TRUE(write_atomic(folder.path() / "f", text, Mode::Replace, calls));
  EXPECT_EQ(read(folder.path() / "f"), text);
}

TEST(WriteAtomic, RetriesATakenTemporaryName) {
  const Folder folder;
  static int opens;
  opens = 0;
  SystemCalls calls = system_calls();
  calls.open = [](const char* path, int flags, mode_t mode) {
    // The first two opens claim the name is taken and create nothing. The third is real, so a
    // count of 3 means two retries and no further open.
    if (++opens < 3) {
      errno = EEXIST;
      return -1;
    }
    return system_calls().open(path, flags, mode);
  };
  ASSERT_TRUE(write_atomic(folder.path() / "f", "x", Mode::Replace, calls));
  EXPECT_EQ(opens, 3);
}

// Which call fails, and with what, in the table below.
struct Injected {
  const char* step;
  int error;
  Mode mode;
};

// Shared by fail_if and the lambdas of WriteFailure, and set from the test's parameter before each
// write.
int injected_error = 0;
std::string failing_step;

// Returns 0 for a step that isn't the chosen one, so the caller goes on to the real call. With
// failing_step "write", the open lambda gets 0 and really opens, while the write lambda gets -1
// with errno already set.
int fail_if(const char* step) {
  if (failing_step != step) return 0;
  errno = injected_error;
  return -1;
}

class WriteFailure : public testing::TestWithParam<Injected> {};

// A failure at any step leaves the old file whole, removes the temporary
// file and reports the system's error.
TEST_P(WriteFailure, LeavesTheTargetUntouchedAndNoTemporary) {
  const Folder folder;
  const fs::path target = folder.path() / "report.pdf";
  put(target, "the old file");
  failing_step = GetParam().step;
  injected_error = GetParam().error;
  SystemCalls calls = system_calls();
  calls.open = [](const char* path, int flags, mode_t mode) {
    return fail_if("open") ? -1 : system_calls().open(path, flags, mode);
  };
  calls.write = [](int fd, const void* data, std::size_t size) -> ssize_t {
    return fail_if("write") ? -1 : system_calls().write(fd, data, size);
  };
  calls.fsync = [](int fd) { return fail_if("fsync") ? -1 : system_calls().fsync(fd); };
  calls.close = [](int fd) {
    // The descriptor is really closed first, so the test leaks none, and errno is set afterwards,
    // where the real close can't overwrite it.
    const int closed = system_calls().close(fd);
    return fail_if("close") ? -1 : closed;
  };
  calls.rename = [](const char* from, const char* to) {
    return fail_if("rename") ? -1 : system_calls().rename(from, to);
  };
  calls.link = [](const char* from, const char* to) {
    return fail_if("link") ? -1 : system_calls().link(from, to);
  };
  // NoReplace needs a free name: on report.pdf it would be refused as taken, which could hide the
  // injected error. The old file then stands by as a neighbour that must not change.
  const fs::path written = GetParam().mode == Mode::Replace ? target : folder.path() / "new.pdf";
  const auto result = write_atomic(written, std::string(100000, 'n'), GetParam().mode, calls);
  // Cleared before the assertion, which returns from the test when it fails and would leave the
  // fault switched on.
  failing_step.clear();
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().value(), GetParam().error);
  EXPECT_EQ(read(target), "the old file");
  // Under Replace the written path is the old file itself, which must still exist, so absence is
  // asked only of a new name.
  EXPECT_FALSE(GetParam().mode == Mode::NoReplace && fs::exists(written));
  EXPECT_TRUE(temporaries(folder.path()).empty());
}

// Rename is tested with Replace and link with NoReplace, the call that puts the file in place in
// each mode. A link that fails with ENOSPC must be reported: rename still works here, so falling
// back to it would succeed and fail the test.
INSTANTIATE_TEST_SUITE_P(Steps, WriteFailure,
                         testing::Values(Injected{"open", ENOSPC, Mode::Replace},
                                         Injected{"open", EACCES, Mode::Replace},
                                         Injected{"write", ENOSPC, Mode::Replace},
                                         Injected{"write", EIO, Mode::Replace},
                                         Injected{"fsync", ENOSPC, Mode::Replace},
                                         Injected{"close", EIO, Mode::Replace},
                                         Injected{"rename", ENOSPC, Mode::Replace},
                                         Injected{"write", EDQUOT, Mode::NoReplace},
                                         Injected{"link", ENOSPC, Mode::NoReplace}));

// Without hard links, a new name is still written by renaming, and a taken
// one is still refused.
TEST(WriteAtomic, FallsBackToRenameWithoutHardLinks) {
  const Folder folder;
  SystemCalls calls = system_calls();
  calls.link = [](const char*, const char*) {
    // EPERM is what link reports on a file system that has no hard links.
    errno = EPERM;
    return -1;
  };
  ASSERT_TRUE(write_atomic(folder.path() / "a.pdf", "a", Mode::NoReplace, calls));
  EXPECT_EQ(read(folder.path() / "a.pdf"), "a");
  // A plain rename would silently replace a.pdf, so the fallback has to notice the taken name by
  // itself.
  EXPECT_EQ(write_atomic(folder.path() / "a.pdf", "b", Mode::NoReplace, calls).error(), std::errc::file_exists);
  EXPECT_EQ(read(folder.path() / "a.pdf"), "a");
  EXPECT_TRUE(temporaries(folder.path()).empty());
}

TEST(UniqueToken, DoesNotRepeat) {
  std::vector<std::uint64_t> tokens;
  for (int i = 0; i < 1000; ++i) tokens.push_back(unique_token());
  // Sorting puts equal tokens side by side, where adjacent_find sees them.
  std::sort(tokens.begin(), tokens.end());
  EXPECT_EQ(std::adjacent_find(tokens.begin(), tokens.end()), tokens.end());
  EXPECT_EQ(token_hex(0xab), "00000000000000ab");
}

// A writer killed at any moment leaves the complete old or the complete new
// file, and at most the one temporary file it was writing.
// A kill does not lose what the page cache holds, so a memory-backed folder
// serves as well as a disk, without waiting for each flush.
// A PDF of one empty page whose content stream holds `filler` of `size`
// bytes: a saved PDF of about that size.
std::string big_pdf(std::size_t size, char filler) {
  std::string pdf = "%PDF-1.4\n";
  std::vector<std::size_t> offsets;
  const auto object = [&](const std::string& body) {
    // The offset is stored before the object is appended, and the new count is its number: the
    // first object starts at byte 9, after the header line, and becomes object 1.
    offsets.push_back(pdf.size());
    pdf += std::to_string(offsets.size()) + " 0 obj\n" + body + "\nendobj\n";
  };
  object("<< /Type /Catalog /Pages 2 0 R >>");
  object("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  object("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R >>");
  // A comment line the page's drawing skips, as long as asked.
  const std::string content = "%" + std::string(size, filler) + "\n";
  // The length counts the percent sign and the newline too, so it is `size` + 2.
  object("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "endstream");
  const std::size_t xref = pdf.size();
  pdf += "xref\n0 " + std::to_string(offsets.size() + 1) + "\n0000000000 65535 f \n";
  for (const std::size_t offset : offsets) {
    const std::string number = std::to_string(offset);
    // A cross-reference entry must be exactly 20 bytes, hence the padding and the space before the
    // newline: offset 9 becomes "0000000009 00000 n ". An offset of more than ten digits would
    // make the subtraction wrap.
    pdf += std::string(10 - number.size(), '0') + number + " 00000 n \n";
  }
  pdf += "trailer\n<< /Size " + std::to_string(offsets.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF\n";
  return pdf;
}

TEST(WriteAtomic, SurvivesBeingKilledAtAnyMoment) {
  const Folder folder(fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path());
  const fs::path target = folder.path() / "big.pdf";
  const std::string first = big_pdf(20 << 20, 'a');
  // Another filler and 4 more bytes, so a cut or mixed file equals neither content.
  const std::string second = big_pdf((20 << 20) + 4, 'b');
  // Both contents a kill may leave are whole PDFs.
  for (const std::string* pdf : {&first, &second}) {
    put(target, *pdf);
    // Needs qpdf on the path; if it can't be run, the status isn't 0 and the check fails.
    EXPECT_EQ(std::system(("qpdf --check '" + target.string() + "' > /dev/null").c_str()), 0);
  }
  put(target, first);
  std::mt19937 random(12345);
  for (int kill = 0; kill < 200; ++kill) {
    // The child stays in its loop until killed or leaves through _exit, so it doesn't run the
    // destructor of `folder`, which would delete the files the parent examines.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      for (int round = 0;; ++round) {
        // Round 0 writes `second`, so the first child changes the file at once. Exit code 3 means
        // a failed write, which the WIFSIGNALED check tells from a kill.
        if (!write_atomic(target, round % 2 ? first : second, Mode::Replace)) ::_exit(3);
      }
    }
    std::this_thread::sleep_for(std::chrono::microseconds(random() % 5000));
    ::kill(child, SIGKILL);
    int status = 0;
    // Once the child is reaped it can't touch the folder, so the reads below see a settled state.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer failed at kill " << kill;
    const std::string now = read(target);
    // Compared inside ASSERT_TRUE, so a failure prints the size and not 20 MB of text.
    ASSERT_TRUE(now == first || now == second) << "a torn file of " << now.size() << " bytes at kill " << kill;
    const auto left = temporaries(folder.path());
    ASSERT_LE(left.size(), 1u);
    // Removed so that the next round counts its own leftover alone.
    for (const auto& temp : left) fs::remove(temp);
  }
}

}  // namespace atomic_test
}  // namespace pilvar::engine::save::atomic
