/*
 * Answers the HTML converter's requests while a chapter of a book is converted: images, links,
 * anchors, contents marks and heading numbers. The hooks work on the BookState shared by all
 * chapters, and its current index selects the chapter they speak for. Registered images are reused
 * across chapters, and headings and written marks are appended to one event list whose order later
 * decides heading depths. A picture that cannot be used becomes a warning and a failure value, so
 * the book still converts.
 */
#include "pilvar/emit/formats/epub/host.hpp"

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <variant>

#include "pilvar/core/utf8.hpp"
#include "pilvar/emit/excerpt.hpp"
#include "pilvar/emit/formats/embed.hpp"
#include "pilvar/emit/formats/epub/paths.hpp"
#include "pilvar/emit/formats/html/node.hpp"
#include "pilvar/emit/links.hpp"
#include "selvo/utils/fault.hpp"

namespace pilvar::emit::formats::epub::host {
namespace {

using html::ImageFailure;
using html::ImageRef;
using selvo::utils::unexpected;

// Only text is folded, so the prefix must be given in lower case. The length test guards
// std::equal, which reads as many characters from text as the prefix has.
bool starts_with_ascii_folded(std::string_view text, std::string_view lower_prefix) {
  if (text.size() < lower_prefix.size()) return false;
  return std::equal(lower_prefix.begin(), lower_prefix.end(), text.begin(), [](char want, char c) {
    return want == ((c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c);
  });
}

core::MissingImageReason reason_of(ImageFailure failure) {
  switch (failure) {
    case ImageFailure::NotFound:
      return core::MissingImageReason::NotFound;
    case ImageFailure::Unreadable:
      return core::MissingImageReason::Unreadable;
    case ImageFailure::Unsupported:
      return core::MissingImageReason::Unsupported;
    case ImageFailure::BadDataUri:
      return core::MissingImageReason::BadDataUri;
    case ImageFailure::Remote:
      break;
  }
  // Not reachable through missing, which handles Remote before it asks for a reason.
  selvo::utils::fault("a remote image has no missing-image reason");
}

// The base64 text of a data URI whose header ends in ";base64".
std::optional<std::string_view> base64_payload(std::string_view address) {
  // "data:image/png;base64,AAAA" is split at the first comma; the header ends in ";base64", so
  // "AAAA" is returned. A header without that ending yields nothing, and image reports a bad data
  // URI.
  const std::size_t comma = address.find(',');
  if (comma == std::string_view::npos) return std::nullopt;
  const std::string_view header = address.substr(0, comma);
  constexpr std::string_view kBase64 = ";base64";
  if (header.size() < kBase64.size() ||
      !starts_with_ascii_folded(header.substr(header.size() - kBase64.size()), kBase64)) {
    return std::nullopt;
  }
  return address.substr(comma + 1);
}

ImageRef image_ref(const embed::RegisteredImage& registered) {
  ImageRef ref{registered.path, std::nullopt};
  // The size stays unset for pictures without one, such as SVG.
  if (registered.size) ref.px = std::pair(registered.size->width, registered.size->height);
  return ref;
}

}  // namespace

const std::string& BookHost::Hooks::chapter_path() const { return state_.book.chapters.at(state_.current).href; }

// Records the warning and wraps the failure in one step, so that a caller can return the result
// directly.
selvo::utils::Unexpected<ImageFailure> BookHost::Hooks::missing(std::string_view address, ImageFailure failure) {
  if (failure == ImageFailure::Remote) {
    state_.warnings.emplace_back(core::Warning::RemoteImageSkipped{pilvar::emit::excerpt(address)});
  } else {
    state_.warnings.emplace_back(core::Warning::MissingImage{pilvar::emit::excerpt(address), reason_of(failure)});
  }
  return unexpected(failure);
}

selvo::utils::Expected<ImageRef, ImageFailure> BookHost::Hooks::image(std::string_view address) {
  std::string key;
  embed::EmbedSource source;
  bool data_uri = false;
  const paths::Resolved resolved = paths::resolve(chapter_path(), address);
  if (const auto* external = std::get_if<paths::External>(&resolved)) {
    if (!starts_with_ascii_folded(external->href, "data:")) {
      // Web addresses are not fetched, only reported as remote; other external addresses count as
      // not found.
      return missing(address, selvo::utils::is_web_address(external->href) ? ImageFailure::Remote : ImageFailure::NotFound);
    }
    // The key holds the complete href, so the same data URI used again finds the picture already
    // registered.
    key = "data:" + external->href;
    data_uri = true;
  } else if (const auto* local = std::get_if<paths::LocalRef>(&resolved)) {
    const SharedBytes* bytes = state_.book_image(local->path);
    if (bytes == nullptr) return missing(address, ImageFailure::NotFound);
    key = local->path;
    source = *bytes;
  } else {
    return missing(address, ImageFailure::NotFound);
  }

  // Looked up before any decoding. Failures are not stored, so a broken picture is tried again,
  // and warned about again, at each use.
  if (const auto known = state_.images.find(key); known != state_.images.end()) return known->second;

  if (data_uri) {
    // The payload borrows from the resolved href, which lives to the end of
    // this call.
    const std::optional<std::string_view> payload = base64_payload(std::get<paths::External>(resolved).href);
    if (!payload) return missing(address, ImageFailure::BadDataUri);
    source = *payload;
  }
  // The key is copied here because it is still needed for the table below. No type is declared, so
  // no note about a disagreement can arise.
  auto registered = embed::register_embedded(state_.files, key, source, std::nullopt);
  if (!registered) return missing(address, ImageFailure::Unsupported);
  ImageRef ref = image_ref(*registered);
  state_.images.emplace(std::move(key), ref);
  return ref;
}

std::optional<ImageRef> BookHost::Hooks::svg(std::string_view svg_text) {
  // Counted before anything can fail and not reset between chapters. With current at 3, the second
  // drawing of the book gets the key "svg:3:2".
  ++state_.svg_count;
  std::string key = "svg:" + std::to_string(state_.current) + ":" + std::to_string(state_.svg_count);
  auto bytes = std::make_shared<const std::vector<std::uint8_t>>(svg_text.begin(), svg_text.end());
  auto registered = embed::register_embedded(state_.files, std::move(key), SharedBytes(std::move(bytes)),
                                             std::string_view("image/svg+xml"));
  if (!registered) {
    state_.warnings.emplace_back(core::Warning::MissingImage{"<svg>", core::MissingImageReason::Unsupported});
    return std::nullopt;
  }
  return image_ref(*registered);
}

html::BookLink BookHost::Hooks::link(std::string_view href) {
  const paths::Resolved resolved = paths::resolve(chapter_path(), href);
  if (const auto* external = std::get_if<paths::External>(&resolved)) {
    if (links::is_address(links::classify(external->href, state_.warnings))) return external->href;
    return html::NoLink{};
  }
  const auto* local = std::get_if<paths::LocalRef>(&resolved);
  const std::optional<std::size_t> chapter = local ? state_.chapter_of(local->path) : std::nullopt;
  // A path that leaves the book, or names a file of it that is no chapter,
  // is not part of the PDF: the link is refused like one to any other file.
  if (!chapter) {
    // Called for the warnings it may add; the link is refused whatever it returns.
    links::classify(href, state_.warnings);
    return html::NoLink{};
  }
  if (!local->fragment) return state_.labels.chapter(*chapter);
  if (std::optional<svo::Label> label = state_.labels.id(*chapter, *local->fragment)) {
    // Remembered so that emit_body can still write an anchor if the target element never gets one;
    // otherwise the link would point at a missing label.
    state_.linked[*chapter].push_back(*label);
    return std::move(*label);
  }
  // The html and body elements are never anchored themselves: a link to
  // either lands on the chapter's start.
  for (const std::string& id : state_.root_ids[*chapter]) {
    if (core::utf8::trim(id) == *local->fragment) return state_.labels.chapter(*chapter);
  }
  // The chapter exists but has no such id, so the link is dropped without a warning from this
  // hook.
  return html::NoLink{};
}

std::optional<svo::Label> BookHost::Hooks::anchor(std::string_view id) {
  std::optional<svo::Label> label = state_.labels.id(state_.current, id);
  // The insert doubles as the test for repeats: the first element with an id gets the label, and a
  // later one with the same id gets none, so no label is anchored twice.
  if (!label || !state_.anchored.insert(label->name()).second) return std::nullopt;
  return label;
}

std::vector<html::TocMark> BookHost::Hooks::toc_marks(std::string_view id) {
  return state_.take_marks(state_.current, id);
}

html::BookHeading BookHost::Hooks::heading(std::uint8_t level) {
  const std::uint32_t count = state_.heading_count;
  state_.heading_count = std::min(count + 1, state::kMaxHeadings);
  // Numbers stop at kMaxHeadings - 1, and headings past the limit share that last one. The count
  // stops at kMaxHeadings, so each number stays below it and has a slot in heading_depths.
  const std::uint32_t number = std::min(count, state::kMaxHeadings - 1);
  state_.events.push_back(state::Event{state::Event::Heading{level, number}});
  // The flag is set only for levels 1 and 2, and only in a book without contents marks.
  return {number, (level == 1 || level == 2) && !state_.has_toc_marks};
}

void BookHost::Hooks::marks_written(std::span<const html::TocMark> marks) {
  // Only the depth is recorded. The place in the list matters, since heading_depths applies a mark
  // to the headings before it.
  for (const html::TocMark& mark : marks) state_.events.push_back(state::Event{state::Event::Mark{mark.depth}});
}

std::optional<std::vector<html::TocMark>> BookHost::Hooks::chapter_marks() {
  // The exchange leaves an empty value behind, so a chapter's start marks are handed out only
  // once.
  return std::exchange(state_.start_marks.at(state_.current), {});
}

}  // namespace pilvar::emit::formats::epub::host
