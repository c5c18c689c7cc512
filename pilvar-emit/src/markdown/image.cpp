#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>
#include <uriparser/Uri.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <iterator>
#include <cmath>
#include <filesystem>
#include <limits>
#include <memory>
#include <variant>
#include <vector>

#include "markdown/context.hpp"
#include "pilvar/core/i18n.hpp"
#include "pilvar/emit/excerpt.hpp"
#include "pilvar/emit/formats/embed.hpp"
#include "pilvar/emit/image/prepare.hpp"
#include "pilvar/emit/image/reduce.hpp"
#include "pilvar/emit/markdown/markdown.hpp"
#include "pilvar/emit/svo/literal.hpp"
#include "pilvar/emit/svo/templates.hpp"
#include "ascii_case.hpp"

namespace pilvar::emit::markdown::image {
namespace {

using pilvar::emit::detail::equals_ascii_nocase;

using core::MissingImageReason;

struct LoadedImage {
  std::string key;
  SharedBytes data;
  std::string_view ext;
  std::optional<formats::embed::PixelSize> size;
  std::string path;  // when already registered
  // An SVG that links to other files: they are not loaded, and the drawing
  // is placed without them.
  bool svg_external_refs = false;
};

struct Remote {};
using Outcome = std::variant<LoadedImage, Remote, MissingImageReason>;

// Whether the typesetter will read the picture: raster data decoded to its
// end, SVG through the typesetter's reader when the caller gives it.
bool readable(const EmitContext& context, std::span<const std::uint8_t> bytes, emit::image::ImageFileFormat format) {
  if (format == emit::image::ImageFileFormat::Svg) return !context.svg_readable || context.svg_readable(bytes);
  return emit::image::reduce::decodes(bytes, format);
}

// Closes the descriptor on every path out of a read.
class LocalFile final {
 public:
  explicit LocalFile(int fd) : fd_(fd) {}
  LocalFile(const LocalFile&) = delete;
  LocalFile& operator=(const LocalFile&) = delete;
  ~LocalFile() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

// Whether the file lives on one of the kernel's own file systems (process,
// device and tracing information), whose files claim a size they do not
// have, or none, and change as they are read.
bool kernel_file_system(const struct statfs& where) {
  static constexpr std::uint32_t kKinds[] = {
      0x00009fa0,  // proc
      0x62656572,  // sysfs
      0x64626720,  // debugfs
      0x74726163,  // tracefs
      0x73636673,  // securityfs
      0x0027e0eb,  // cgroup
      0x63677270,  // cgroup2
      0x62656570,  // configfs
      0xcafe4a11,  // bpf
      0xde5e81e4,  // efivarfs
  };
  const auto kind = static_cast<std::uint32_t>(where.f_type);
  return std::find(std::begin(kKinds), std::end(kKinds), kind) != std::end(kKinds);
}

// The checks every named file passes before a byte of it is read, whether
// it was named relative to the document, by an absolute path or by a file
// URL: the path's metadata (through links) must show a regular file with a
// real size within the budget, outside the kernel's own file systems; the
// descriptor opened without blocking must show the same file.
std::variant<std::shared_ptr<std::vector<std::uint8_t>>, MissingImageReason> read_local(
    const std::filesystem::path& path) {
  struct stat named {};
  if (::stat(path.c_str(), &named) != 0) {
    return errno == EACCES ? MissingImageReason::Unreadable : MissingImageReason::NotFound;
  }
  // A device, a pipe, a socket or a folder is no picture.
  if (!S_ISREG(named.st_mode)) return MissingImageReason::NotFound;
  struct statfs where {};
  if (::statfs(path.c_str(), &where) != 0 || kernel_file_system(where)) return MissingImageReason::NotFound;
  if (named.st_size <= 0 || static_cast<std::uintmax_t>(named.st_size) > formats::embed::kMaxBytes) {
    return MissingImageReason::Unreadable;
  }
  const LocalFile file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (file.get() < 0) return MissingImageReason::Unreadable;
  struct stat opened {};
  // A file swapped in between the checks and the open is not read either.
  if (::fstat(file.get(), &opened) != 0 || !S_ISREG(opened.st_mode) || opened.st_dev != named.st_dev ||
      opened.st_ino != named.st_ino) {
    return MissingImageReason::NotFound;
  }
  const auto size = static_cast<std::size_t>(named.st_size);
  auto bytes = std::make_shared<std::vector<std::uint8_t>>(size);
  std::size_t got = 0;
  while (got < size) {
    const ssize_t n = ::read(file.get(), bytes->data() + got, size - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return MissingImageReason::Unreadable;
    got += static_cast<std::size_t>(n);
  }
  return bytes;
}

Outcome load_local(const EmitContext& context, const std::filesystem::path& path) {
  auto read = read_local(path);
  if (const auto* reason = std::get_if<MissingImageReason>(&read)) return *reason;
  auto bytes = std::get<std::shared_ptr<std::vector<std::uint8_t>>>(std::move(read));
  auto prepared = emit::image::prepare(std::move(bytes));
  if (!prepared)
    return prepared.error().kind == emit::image::PrepareError::Kind::Unsupported ? MissingImageReason::Unsupported
                                                                                 : MissingImageReason::Unreadable;
  if (prepared->pages.empty()) return MissingImageReason::Unsupported;
  emit::image::PreparedPage& page = prepared->pages.front();
  // A picture damaged past its header would fail the whole document where
  // it is typeset.
  if (!page.bytes || !readable(context, *page.bytes, page.format)) return MissingImageReason::Unreadable;
  LoadedImage out{path.string(), std::move(page.bytes), formats::embed::extension_of(page.format), std::nullopt, {}};
  out.svg_external_refs = std::find(prepared->notes.begin(), prepared->notes.end(),
                                    emit::image::ImageNote::SvgExternalRefs) != prepared->notes.end();
  if (page.format != emit::image::ImageFileFormat::Svg) {
    const auto pixels = [](double v) -> std::uint32_t {
      if (!(v > 0)) return 0;
      const double r = std::round(v);
      return r >= 4294967295.0 ? std::numeric_limits<std::uint32_t>::max() : static_cast<std::uint32_t>(r);
    };
    out.size = formats::embed::PixelSize{pixels(page.width), pixels(page.height)};
  }
  return out;
}

Outcome from_embedded(const EmitContext& context, std::string key, std::string_view base64,
                      std::optional<std::string_view> type) {
  auto loaded = formats::embed::load_embedded(formats::embed::EmbedSource{base64}, type);
  if (!loaded) return MissingImageReason::BadDataUri;
  // Raster data was decoded to its end by the load; an SVG drawing still
  // goes through the typesetter's reader.
  if (loaded->bytes && loaded->format == emit::image::ImageFileFormat::Svg &&
      !readable(context, *loaded->bytes, loaded->format)) {
    return MissingImageReason::BadDataUri;
  }
  return LoadedImage{std::move(key), std::move(loaded->bytes), loaded->ext, loaded->size, {}};
}

Outcome data_uri(const EmitContext& context, std::string_view u) {
  const std::string_view rest = u.substr(5);
  const std::size_t comma = rest.find(',');
  if (comma == std::string_view::npos) return MissingImageReason::BadDataUri;
  const std::string_view header = rest.substr(0, comma);
  bool base64 = false;
  for (std::size_t at = 0; at <= header.size();) {
    std::size_t end = header.find(';', at);
    if (end == std::string_view::npos) end = header.size();
    const std::string part = trimmed(header.substr(at, end - at));
    base64 = base64 || equals_ascii_nocase(part, "base64");
    at = end + 1;
  }
  if (!base64) return MissingImageReason::BadDataUri;
  const std::string_view media = header.substr(0, header.find(';'));
  const std::optional<std::string_view> type =
      media.find('/') != std::string_view::npos ? std::optional<std::string_view>(media) : std::nullopt;
  const std::string payload = percent_decode(rest.substr(comma + 1));
  return from_embedded(context, "data:" + std::string(u), payload, type);
}

// The local path of a file URL whose host is empty or the local host.
std::optional<std::string> file_url_path(const std::string& u) {
  UriUriA uri;
  const char* error = nullptr;
  if (uriParseSingleUriA(&uri, u.c_str(), &error) != URI_SUCCESS) return std::nullopt;
  const std::string host = uri.hostText.first ? std::string(uri.hostText.first, uri.hostText.afterLast) : "";
  uriFreeUriMembersA(&uri);
  std::string lower = host;
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  if (!lower.empty() && lower != "localhost") return std::nullopt;
  std::string path = u;
  if (!lower.empty()) {
    // The converter keeps a host in the path; drop it first.
    const std::size_t at = u.find(host);
    path = "file://" + u.substr(at + host.size());
  }
  std::vector<char> out(path.size() + 1);
  if (uriUriStringToUnixFilenameA(path.c_str(), out.data()) != URI_SUCCESS) return std::nullopt;
  std::string result(out.data());
  if (result.empty() || result.front() != '/') return std::nullopt;
  return percent_decode(result);
}

Outcome attachment(MdContext& ctx, std::string_view u) {
  std::string_view name = u.size() > 11 ? u.substr(11) : std::string_view();
  while (name.starts_with('/')) name.remove_prefix(1);
  const auto found = ctx.attachments->find(percent_decode(name));
  if (found == ctx.attachments->end()) return MissingImageReason::NotFound;
  const std::map<std::string, std::string>& types = found->second;
  const std::string* chosen_type = nullptr;
  for (const char* preferred : {"image/png", "image/jpeg", "image/gif", "image/webp", "image/svg+xml"}) {
    if (const auto it = types.find(preferred); it != types.end()) {
      chosen_type = &it->first;
      break;
    }
  }
  if (!chosen_type)
    for (const auto& [type, text] : types)
      if (type.starts_with("image/")) {
        chosen_type = &type;
        break;
      }
  if (!chosen_type) return MissingImageReason::Unsupported;
  const std::string& text = types.at(*chosen_type);
  auto [read, added] = ctx.read_attachments.try_emplace(&text);
  if (added) {
    Outcome outcome = from_embedded(ctx.emit, "attachment:" + *chosen_type + ";" + text, text, *chosen_type);
    if (LoadedImage* loaded = std::get_if<LoadedImage>(&outcome)) {
      read->second.path = ctx.files.register_file(std::move(loaded->key), std::move(loaded->data), loaded->ext);
      read->second.size = loaded->size;
    } else {
      read->second.reason = std::get<MissingImageReason>(outcome);
    }
  }
  if (read->second.path.empty()) return read->second.reason;
  return LoadedImage{{}, {}, {}, read->second.size, read->second.path};
}

Outcome resolve(MdContext& ctx, std::string_view url) {
  const std::optional<std::string> scheme = url_scheme(url);
  if (ctx.attachments && scheme == "attachment") return attachment(ctx, url);
  const std::string u = trimmed(url);
  if (!scheme) {
    const std::string decoded = percent_decode(u);
    if (decoded.starts_with('/')) return load_local(ctx.emit, decoded);
    if (!ctx.emit.folder) return MissingImageReason::NotFound;
    // A document may name a picture above its folder ("../images/x.png" from
    // docs/README.md): it could name the same file by its absolute path, and
    // every local file passes the same checks before anything reads it.
    return load_local(ctx.emit, *ctx.emit.folder / decoded);
  }
  if (*scheme == "http" || *scheme == "https") return Remote{};
  if (*scheme == "data") return data_uri(ctx.emit, u);
  if (*scheme == "file") {
    const std::optional<std::string> path = file_url_path(u);
    if (!path) return MissingImageReason::NotFound;
    return load_local(ctx.emit, *path);
  }
  return MissingImageReason::NotFound;
}

std::string derived_alt(const MdContext& ctx, std::string_view u) {
  std::string_view part = u;
  if (part.ends_with('/') || part.ends_with('\\')) part.remove_suffix(1);
  const std::size_t slash = part.find_last_of("/\\");
  if (slash != std::string_view::npos) part.remove_prefix(slash + 1);
  part = part.substr(0, part.find_first_of("?#"));
  if (part.empty() || u.starts_with("data:")) return core::i18n::t(ctx.emit.lang, "pdf.image.alt");
  return percent_decode(part);
}

void emit_missing(MdContext& ctx, svo::SvoBuf& buf, std::string_view label_key, std::string_view alt,
                  std::optional<std::string_view> shown) {
  const std::string label = core::i18n::t(ctx.emit.lang, label_key);
  std::vector<std::string> parts;
  if (std::string a = trimmed(alt); !a.empty()) parts.push_back(std::move(a));
  if (shown && !shown->empty()) parts.emplace_back(*shown);
  buf.markup += '#';
  buf.markup += svo::templates::kPvrImageMissing;
  buf.markup += '(';
  svo::append_str_lit(buf.markup, label);
  buf.markup += ", ";
  if (parts.empty()) {
    buf.markup += "none";
  } else {
    buf.markup += '[';
    for (std::size_t i = 0; i < parts.size(); ++i) {
      if (i > 0) buf.markup += "#linebreak()";
      buf.text(parts[i]);
    }
    buf.markup += ']';
  }
  buf.markup += ')';
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) ctx.plain += '\n';
    ctx.plain += parts[i];
  }
  end_line(ctx);
}

}  // namespace

void emit_image(MdContext& ctx, std::string_view url, std::string_view alt, svo::SvoBuf& buf) {
  const std::string u = trimmed(url);
  Outcome outcome = resolve(ctx, url);
  if (LoadedImage* loaded = std::get_if<LoadedImage>(&outcome)) {
    const std::string path = !loaded->path.empty() ? loaded->path
                                                   : ctx.files.register_file(std::move(loaded->key),
                                                                             std::move(loaded->data), loaded->ext);
    std::vector<svo::Arg> args;
    args.push_back({"", svo::Val::str(path)});
    if (const std::string a = trimmed(alt); !a.empty())
      args.push_back({"alt", svo::Val::str(a)});
    else if (ctx.accessible)
      args.push_back({"alt", svo::Val::str(derived_alt(ctx, u))});
    if (loaded->size)
      args.push_back({"px", svo::Val::array({svo::Val::raw(std::to_string(loaded->size->width)),
                                             svo::Val::raw(std::to_string(loaded->size->height))})});
    buf.call_void(svo::templates::kPvrImage, args);
    if (loaded->svg_external_refs) {
      std::string name = pilvar::emit::excerpt(u);
      const bool told = std::any_of(ctx.warnings.begin(), ctx.warnings.end(), [&](const core::Warning& warning) {
        const auto* refs = std::get_if<core::Warning::SvgExternalRefs>(&warning.kind());
        return refs != nullptr && refs->name == name;
      });
      if (!told) ctx.warnings.emplace_back(core::Warning::SvgExternalRefs{std::move(name)});
    }
    return;
  }
  // Warnings and placeholders quote a short excerpt of the address; a data
  // URI always shows only its header.
  std::string shown = pilvar::emit::excerpt(u);
  if (pilvar::emit::detail::starts_with_ascii_nocase(u, "data:")) {
    const std::string_view header = std::string_view(u).substr(0, u.find(','));
    shown = std::string(pilvar::emit::excerpt_detail::first_chars(header, pilvar::emit::kDataHeaderChars).first) +
            ",\xE2\x80\xA6";
  }
  if (std::holds_alternative<Remote>(outcome)) {
    ctx.warnings.emplace_back(core::Warning::RemoteImageSkipped{shown});
    emit_missing(ctx, buf, "pdf.image.remote", alt, shown);
    return;
  }
  const MissingImageReason reason = std::get<MissingImageReason>(outcome);
  ctx.warnings.emplace_back(core::Warning::MissingImage{shown, reason});
  const std::string key = "pdf.image." + std::string(core::code_of(reason));
  emit_missing(ctx, buf, key, alt,
               reason == MissingImageReason::BadDataUri ? std::nullopt : std::optional<std::string_view>(shown));
}

}  // namespace pilvar::emit::markdown::image
