#pragma once
// What a system font scan learnt of each face, kept in a file between runs:
// describing every installed face (mapping its file and reading its
// tables) took most of a short render's start, while the faces rarely
// change. A face is described again when its file's size, times or inode
// differ from those kept; the whole file is set aside when it does not
// decode, or was written by another build of the program (whose reading of
// fonts may differ).

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "selvo/library/text/font.hpp"

namespace selvo::kit::fonts {

// The facts of a font file that change when it is rewritten or replaced.
struct FileStamp {
  std::uint64_t size = 0;
  std::int64_t modified_ns = 0;
  std::int64_t changed_ns = 0;
  std::uint64_t inode = 0;
  friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

// The stamp of the file at `path`; none when it cannot be read.
std::optional<FileStamp> stamp_of(const std::string& path);

// One face as kept: none for a face that did not parse, so that it is not
// read again on every run either.
struct CachedFace {
  std::string path;
  std::uint32_t index = 0;
  FileStamp stamp;
  std::optional<library::FontInfo> info;
  friend bool operator==(const CachedFace&, const CachedFace&) = default;
};

// The bytes of a cache file made by the build `build`.
std::string encode_cache(std::string_view build, std::span<const CachedFace> faces);
// The faces of a cache file made by the build `build`; none when the bytes
// are not such a file.
std::optional<std::vector<CachedFace>> decode_cache(std::string_view build, std::string_view bytes);

// The identity of the running program's build (its linker's build
// identifier, as hexadecimal digits); none when it has none.
std::optional<std::string> build_identity();

}  // namespace selvo::kit::fonts
