/*
 * Checks the text FileError::to_string gives for plain file failures and for package failures
 * wrapped in FileError::Package. One table pairs each error value with its full expected text, and
 * a single loop compares them. Rows that carry a detail show it in parentheses, while rows without
 * one show either a fixed reason or no parentheses.
 */
#include "selvo/library/file_error.hpp"

#include <gtest/gtest.h>

namespace selvo::library {
namespace file_error_test {

TEST(FileError, Texts) {
  // Shared by both package rows that name a spec. VersionNotFound prints the version from this
  // spec, 0.2.1, as the absent one and its second field, 0.1.9, as the latest.
  syntax::PackageSpec spec = *syntax::PackageSpec::from_str("@preview/pkg:0.2.1");
  struct Case {
    FileError error;
    const char* text;
  };
  const Case cases[] = {
      {FileError::NotFound{"/home/u/a.sv"}, "file not found (searched at /home/u/a.sv)"},
      {FileError::AccessDenied{}, "failed to load file (access denied)"},
      {FileError::IsDirectory{}, "failed to load file (is a directory)"},
      {FileError::NotSource{}, "not a Selvo source file"},
      {FileError::InvalidUtf8{}, "file is not valid UTF-8"},
      {FileError::InvalidPath{".."},
       "failed to load file (path contains invalid component `\"..\"`)"},
      {FileError::Other{}, "failed to load file"},
      {FileError::Other{utils::SharedString("disk full")}, "failed to load file (disk full)"},
      {FileError::Package{PackageError::MalformedArchive{}},
       "failed to decompress package (archive malformed)"},
      {FileError::Package{PackageError::MalformedArchive{utils::SharedString("bad crc")}},
       "failed to decompress package (bad crc)"},
      {FileError::Package{PackageError::NotFound{spec}},
       "package not found (searched for @preview/pkg:0.2.1)"},
      {FileError::Package{PackageError::VersionNotFound{spec, {0, 1, 9}}},
       "package found, but version 0.2.1 does not exist (latest is 0.1.9)"},
      {FileError::Package{PackageError::DownloadFailed{}}, "failed to download package"},
      {FileError::Package{PackageError::Other{utils::SharedString("x")}}, "failed to load package (x)"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.error.to_string(), c.text);
}

}  // namespace file_error_test
}  // namespace selvo::library
