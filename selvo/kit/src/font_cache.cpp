// The cache file of the system font scan: a fixed header, then each face's
// file, stamp and description, every number little-endian. Read through a
// bounds-checked cursor: the file lives in the user's folder and may be cut
// short or damaged.

#include "selvo/kit/font_cache.hpp"

#include <link.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <unistd.h>

#include <bit>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <system_error>
#include <unordered_map>
#include <utility>

#include "selvo/kit/fonts.hpp"

namespace selvo::kit::fonts {

namespace {

// Keeps the descriptions of installed font faces between runs, so that unchanged files need not be
// parsed again. describe_with_cache drives it: it names the file after the running build, stamps
// the font files, decodes what was kept, has describe_faces read the faces without a matching
// stamp, and writes the file anew if the result differs. encode_cache and decode_cache mirror each
// other field by field through Writer and Reader, so a change to one needs the same change in the
// other and a new kFormat. A cache that cannot be read or decoded counts as absent.
constexpr std::string_view kMagic = "SVFC";
// Raised when the layout of an entry changes.
constexpr std::uint32_t kFormat = 1;
// Far above any real face; a larger count is damage.
constexpr std::uint32_t kMaxItems = 1u << 24;
// Another build's cache file unused this long is removed when one is
// written: a developer's every build would otherwise leave one behind.
constexpr std::chrono::hours kStaleAfter{24 * 7};
// A scratch file older than this was left by a run that was killed while it
// wrote (writing takes milliseconds).
constexpr std::chrono::minutes kScratchStaleAfter{10};
// Far above what every face of a large system takes.
constexpr off_t kMaxFileBytes = off_t{64} << 20;

class Writer final {
 public:
  void u8(std::uint8_t value) { out_.push_back(static_cast<char>(value)); }
  void u16(std::uint16_t value) { little(value, 2); }
  void u32(std::uint32_t value) { little(value, 4); }
  void u64(std::uint64_t value) { little(value, 8); }
  // The length in bytes comes first and no terminator follows, so the text may hold any byte.
  void text(std::string_view value) {
    u32(static_cast<std::uint32_t>(value.size()));
    out_.append(value);
  }
  // Moves the buffer out, hence callable on an expiring writer only; nothing should be written
  // afterwards.
  std::string take() && { return std::move(out_); }

 private:
  void little(std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out_.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
  }
  std::string out_;
};

// The position never passes the end, so "size minus position" cannot wrap in the checks below.
// Each read gives none when too few bytes are left, and the callers then give up on the whole
// file.
class Reader final {
 public:
  explicit Reader(std::string_view bytes) : bytes_(bytes) {}

  std::optional<std::uint8_t> u8() {
    const auto value = little(1);
    return value ? std::optional<std::uint8_t>(static_cast<std::uint8_t>(*value)) : std::nullopt;
  }
  std::optional<std::uint16_t> u16() {
    const auto value = little(2);
    return value ? std::optional<std::uint16_t>(static_cast<std::uint16_t>(*value)) : std::nullopt;
  }
  std::optional<std::uint32_t> u32() {
    const auto value = little(4);
    return value ? std::optional<std::uint32_t>(static_cast<std::uint32_t>(*value)) : std::nullopt;
  }
  std::optional<std::uint64_t> u64() { return little(8); }
  std::optional<std::string_view> text() {
    const auto size = u32();
    // Compared with what is left rather than added to the position, so a huge damaged length
    // cannot overflow. The result is a view into the input; callers copy it to keep it.
    if (!size || *size > bytes_.size() - at_) return std::nullopt;
    const std::string_view out = bytes_.substr(at_, *size);
    at_ += *size;
    return out;
  }
  // A count of items of at least `each` bytes that the rest can hold.
  std::optional<std::uint32_t> count(std::size_t each) {
    const auto value = u32();
    // Bounds the memory reserved from a damaged count: with 100 bytes left and items of 16, at
    // most 6 are accepted.
    if (!value || *value > kMaxItems || *value > (bytes_.size() - at_) / each) return std::nullopt;
    return value;
  }
  bool done() const { return at_ == bytes_.size(); }

 private:
  std::optional<std::uint64_t> little(std::size_t bytes) {
    if (bytes_.size() - at_ < bytes) return std::nullopt;
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < bytes; ++i) {
      // Going through unsigned char keeps a byte of 0x80 or more from being sign-extended over the
      // higher bytes.
      value |= std::uint64_t{static_cast<unsigned char>(bytes_[at_ + i])} << (8 * i);
    }
    at_ += bytes;
    return value;
  }

  std::string_view bytes_;
  std::size_t at_ = 0;
};

void write_info(Writer& out, const library::FontInfo& info) {
  out.text(info.family);
  out.u8(static_cast<std::uint8_t>(info.variant.style));
  out.u16(info.variant.weight.number);
  out.u16(info.variant.stretch.thousandths);
  out.u32(info.flags.bits);
  out.u32(static_cast<std::uint32_t>(info.axes.size()));
  for (const library::FontAxis& axis : info.axes) {
    out.u32(axis.tag.to_u32());
    // The bit pattern is stored, so the float comes back exactly.
    out.u32(std::bit_cast<std::uint32_t>(axis.min));
    out.u32(std::bit_cast<std::uint32_t>(axis.max));
    out.u32(std::bit_cast<std::uint32_t>(axis.default_value));
  }
  // The covered ranges, which rebuild the same runs.
  const std::vector<std::uint32_t>& runs = info.coverage.runs();
  out.u32(static_cast<std::uint32_t>(runs.size() / 2));
  std::uint64_t at = 0;
  for (std::size_t i = 0; i + 1 < runs.size(); i += 2) {
    // The runs alternate between a gap and a covered length. Runs of 5, 3, 2, 4 are written as the
    // pairs (5, 3) and (10, 4): the position goes from 5 to 8 after the first range, then to 10
    // after the gap.
    at += runs[i];
    out.u32(static_cast<std::uint32_t>(at));
    out.u32(runs[i + 1]);
    at += runs[i + 1];
  }
}

std::optional<library::FontInfo> read_info(Reader& in) {
  library::FontInfo info;
  const auto family = in.text();
  const auto style = in.u8();
  const auto weight = in.u16();
  const auto stretch = in.u16();
  const auto flags = in.u32();
  // The style is checked before the cast below, so that no number above 2 becomes an enumerator.
  if (!family || !style || !weight || !stretch || !flags || *style > 2) return std::nullopt;
  info.family = std::string(*family);
  info.variant.style = static_cast<library::FontStyle>(*style);
  info.variant.weight.number = *weight;
  info.variant.stretch.thousandths = *stretch;
  info.flags.bits = *flags;
  // An axis takes four 32-bit numbers, 16 bytes; a range further down takes two, 8 bytes.
  const auto axes = in.count(16);
  if (!axes) return std::nullopt;
  for (std::uint32_t i = 0; i < *axes; ++i) {
    const auto tag = in.u32();
    const auto min = in.u32();
    const auto max = in.u32();
    const auto default_value = in.u32();
    if (!tag || !min || !max || !default_value) return std::nullopt;
    info.axes.push_back({library::Tag::from_u32(*tag), std::bit_cast<float>(*min), std::bit_cast<float>(*max),
                         std::bit_cast<float>(*default_value)});
  }
  const auto ranges = in.count(8);
  if (!ranges) return std::nullopt;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> covered;
  covered.reserve(*ranges);
  std::uint64_t next = 0;
  for (std::uint32_t i = 0; i < *ranges; ++i) {
    const auto first = in.u32();
    const auto length = in.u32();
    // Ranges come in order, apart and not empty, as a coverage writes them.
    if (!first || !length || *length == 0 || *first < next || std::uint64_t{*first} + *length > 0x100000000ULL) {
      return std::nullopt;
    }
    // The pair holds the first and the last covered value, so (5, 3) becomes 5 to 7. The sum is
    // done in 64 bits because a range may end at the highest 32-bit value.
    covered.emplace_back(*first, static_cast<std::uint32_t>(std::uint64_t{*first} + *length - 1));
    // One more than the end, so that touching ranges are refused: after 5 to 7 the next may start
    // at 9, not at 8, which would belong to the same run.
    next = std::uint64_t{*first} + *length + 1;
  }
  info.coverage = library::Coverage::from_ranges(std::move(covered));
  return info;
}

std::int64_t nanoseconds(const timespec& time) {
  return static_cast<std::int64_t>(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

// The cache sits in the user's folder, so it is read like any outside file:
// never a FIFO or a device (opened without blocking), never past a cap.
std::optional<std::string> read_whole(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);  // NOLINT
  if (fd < 0) return std::nullopt;
  std::optional<std::string> bytes;
  struct stat info {};
  // Checked on the open descriptor, not on the path, so the answer concerns the very file that is
  // read. An empty file counts as none.
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0 && info.st_size <= kMaxFileBytes) {
    std::string read(static_cast<std::size_t>(info.st_size), '\0');
    std::size_t at = 0;
    while (at < read.size()) {
      const ssize_t got = ::read(fd, read.data() + at, read.size() - at);
      if (got < 0 && errno == EINTR) continue;
      // Zero means that the file became shorter after its size was taken; the incomplete text is
      // then dropped below.
      if (got <= 0) break;
      at += static_cast<std::size_t>(got);
    }
    if (at == read.size()) bytes = std::move(read);
  }
  ::close(fd);
  return bytes;
}

// Written beside and renamed over, so that a reader never sees half a file;
// nothing is reported: without the file the next run describes again.
void write_whole(const std::filesystem::path& path, const std::string& bytes) {
  std::error_code error;
  std::filesystem::create_directories(path.parent_path(), error);
  // The process number keeps two programs that write at the same time from sharing a scratch file.
  const std::filesystem::path scratch = path.string() + ".new." + std::to_string(::getpid());
  {
    std::ofstream out(scratch, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closed before the check, because buffered bytes may fail to reach the disk only at this
    // point. A failed opening shows up in the same check, including one caused by a missing
    // folder.
    out.close();
    if (!out) {
      std::filesystem::remove(scratch, error);
      return;
    }
  }
  std::filesystem::rename(scratch, path, error);
  if (error) std::filesystem::remove(scratch, error);
}

void remove_stale(const std::filesystem::path& folder, const std::filesystem::path& kept) {
  std::error_code error;
  const auto now = std::filesystem::file_time_type::clock::now();
  for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (it->path() == kept || !name.starts_with("fonts-")) continue;
    // A scratch name looks like "fonts-ab12.cache.new.4711", so it does not end in ".cache" and
    // needs its own test.
    const bool scratch = name.find(".cache.new.") != std::string::npos;
    if (!scratch && !name.ends_with(".cache")) continue;
    std::error_code time_error;
    const auto written = std::filesystem::last_write_time(it->path(), time_error);
    const std::chrono::minutes stale_after = scratch ? kScratchStaleAfter : kStaleAfter;
    if (!time_error && now - written > stale_after) std::filesystem::remove(it->path(), time_error);
  }
}

}  // namespace

// Links are followed, so the stamp is that of the font file itself. The change time is included
// because it moves even when a tool restores the modification time.
std::optional<FileStamp> stamp_of(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  return FileStamp{static_cast<std::uint64_t>(info.st_size), nanoseconds(info.st_mtim), nanoseconds(info.st_ctim),
                   static_cast<std::uint64_t>(info.st_ino)};
}

std::string encode_cache(std::string_view build, std::span<const CachedFace> faces) {
  Writer out;
  for (const char c : kMagic) out.u8(static_cast<std::uint8_t>(c));
  out.u32(kFormat);
  out.text(build);
  out.u32(static_cast<std::uint32_t>(faces.size()));
  for (const CachedFace& face : faces) {
    out.text(face.path);
    out.u32(face.index);
    out.u64(face.stamp.size);
    out.u64(static_cast<std::uint64_t>(face.stamp.modified_ns));
    out.u64(static_cast<std::uint64_t>(face.stamp.changed_ns));
    out.u64(face.stamp.inode);
    // A zero mark keeps a face that did not parse; no description follows it.
    out.u8(face.info ? 1 : 0);
    if (face.info) write_info(out, *face.info);
  }
  return std::move(out).take();
}

std::optional<std::vector<CachedFace>> decode_cache(std::string_view build, std::string_view bytes) {
  if (!bytes.starts_with(kMagic)) return std::nullopt;
  Reader in(bytes.substr(kMagic.size()));
  const auto format = in.u32();
  const auto made_by = in.text();
  // Checked before any face is read, since the layout of the rest depends on the format.
  if (!format || *format != kFormat || !made_by || *made_by != build) return std::nullopt;
  // A face takes at least its path's length, index, stamp and mark.
  const auto count = in.count(4 + 4 + 32 + 1);
  if (!count) return std::nullopt;
  std::vector<CachedFace> faces;
  faces.reserve(*count);
  for (std::uint32_t i = 0; i < *count; ++i) {
    CachedFace face;
    const auto path = in.text();
    const auto index = in.u32();
    const auto size = in.u64();
    const auto modified = in.u64();
    const auto changed = in.u64();
    const auto inode = in.u64();
    const auto described = in.u8();
    // One bad field discards the whole file: the entries have no fixed length, so there is no way
    // to find the next one.
    if (!path || !index || !size || !modified || !changed || !inode || !described || *described > 1) {
      return std::nullopt;
    }
    face.path = std::string(*path);
    face.index = *index;
    face.stamp = {*size, static_cast<std::int64_t>(*modified), static_cast<std::int64_t>(*changed), *inode};
    if (*described == 1) {
      face.info = read_info(in);
      if (!face.info) return std::nullopt;
    }
    faces.push_back(std::move(face));
  }
  // Bytes left over after the last face also mean damage.
  if (!in.done()) return std::nullopt;
  return faces;
}

std::optional<std::string> build_identity() {
  // The program is the first object the loader lists.
  std::string found;
  ::dl_iterate_phdr(
      [](dl_phdr_info* object, std::size_t, void* data) -> int {
        auto& out = *static_cast<std::string*>(data);
        for (ElfW(Half) i = 0; i < object->dlpi_phnum; ++i) {
          const ElfW(Phdr)& header = object->dlpi_phdr[i];
          if (header.p_type != PT_NOTE) continue;
          // Segment addresses are relative to where the object was loaded, so the load address is
          // added.
          const auto* at = reinterpret_cast<const unsigned char*>(object->dlpi_addr + header.p_vaddr);
          std::size_t left = header.p_memsz;
          while (left >= sizeof(ElfW(Nhdr))) {
            ElfW(Nhdr) note;
            std::memcpy(&note, at, sizeof note);
            // Names and descriptions are padded to a multiple of four: a length of 4 stays 4 and 5
            // becomes 8.
            const std::size_t name_room = (note.n_namesz + 3) & ~std::size_t{3};
            const std::size_t desc_room = (note.n_descsz + 3) & ~std::size_t{3};
            if (sizeof note + name_room + desc_room > left) break;
            const auto* name = at + sizeof note;
            // The four compared bytes include the terminating zero of "GNU".
            if (note.n_type == NT_GNU_BUILD_ID && note.n_namesz == 4 && std::memcmp(name, "GNU", 4) == 0) {
              static constexpr char kDigits[] = "0123456789abcdef";
              const auto* desc = name + name_room;
              for (std::size_t b = 0; b < note.n_descsz; ++b) {
                out.push_back(kDigits[desc[b] >> 4]);
                out.push_back(kDigits[desc[b] & 0xF]);
              }
              return 1;
            }
            at += sizeof note + name_room + desc_room;
            left -= sizeof note + name_room + desc_room;
          }
        }
        // A result other than zero ends the iteration, so no library after the program is looked
        // at, even if the program has no identifier.
        return 1;
      },
      &found);
  if (found.empty()) return std::nullopt;
  return found;
}

std::vector<SystemFont> describe_with_cache(const FontDatabase& database, const std::filesystem::path& folder) {
  const std::optional<std::string> build = build_identity();
  // Without an identity the file could not be tied to this build, so the faces are described with
  // no cache at all.
  if (!build) return describe(database);
  const std::vector<FontPath>& faces = database.faces();
  const std::filesystem::path file = folder / ("fonts-" + *build + ".cache");

  // Stamped before any face is read: a file changed meanwhile is then kept
  // with its older stamp, and described again next time.
  std::vector<std::optional<FileStamp>> stamps(faces.size());
  std::unordered_map<std::string, std::optional<FileStamp>> by_path;
  for (std::size_t i = 0; i < faces.size(); ++i) {
    auto [at, fresh] = by_path.try_emplace(faces[i].path());
    // A collection file holds several faces, so its stamp is taken once and shared among them.
    if (fresh) at->second = stamp_of(faces[i].path());
    stamps[i] = at->second;
  }

  std::optional<std::vector<CachedFace>> kept;
  if (const std::optional<std::string> bytes = read_whole(file)) kept = decode_cache(*build, *bytes);
  // The keys are views of the paths inside `kept` and the values point at its faces, so `kept`
  // must stay unchanged while this map is used.
  std::map<std::pair<std::string_view, std::uint32_t>, const CachedFace*> known;
  if (kept) {
    for (const CachedFace& face : *kept) known.emplace(std::pair<std::string_view, std::uint32_t>(face.path, face.index), &face);
  }

  std::vector<std::optional<library::FontInfo>> infos(faces.size());
  std::vector<FontPath> unknown;
  std::vector<std::size_t> unknown_at;
  for (std::size_t i = 0; i < faces.size(); ++i) {
    const auto found = known.find({faces[i].path(), faces[i].index()});
    if (stamps[i] && found != known.end() && found->second->stamp == *stamps[i]) {
      // This may be none, for a face known not to parse; it still counts as known and is not read
      // again.
      infos[i] = found->second->info;
    } else {
      unknown.push_back(faces[i]);
      unknown_at.push_back(i);
    }
  }
  if (!unknown.empty()) {
    std::vector<std::optional<library::FontInfo>> described = describe_faces(unknown);
    // Puts the results back in their places: if faces 1 and 3 were unknown, unknown_at is {1, 3}
    // and the second result goes to infos[3].
    for (std::size_t j = 0; j < unknown.size(); ++j) infos[unknown_at[j]] = std::move(described[j]);
  }

  std::vector<CachedFace> now;
  for (std::size_t i = 0; i < faces.size(); ++i) {
    // Copies the description, which the last loop moves away, so this list must be built first.
    // Faces whose file gave no stamp are not kept, since a later run could not tell whether they
    // had changed.
    if (stamps[i]) now.push_back({faces[i].path(), faces[i].index(), *stamps[i], infos[i]});
  }
  // The lists are compared in order, so a removed or reordered face also causes a new file, while
  // an unchanged system writes nothing.
  if (!kept || *kept != now) {
    write_whole(file, encode_cache(*build, now));
    remove_stale(folder, file);
  }

  std::vector<SystemFont> out;
  for (std::size_t i = 0; i < faces.size(); ++i) {
    if (infos[i]) out.push_back({faces[i], std::move(*infos[i])});
  }
  return out;
}

}  // namespace selvo::kit::fonts
