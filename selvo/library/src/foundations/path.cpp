/*
 * Turns path text into rooted or bundle paths, or into errors with hints. A path named in a file
 * is joined onto that file's directory and keeps its root, so it resolves within the same project
 * or package. Bundle paths have no base file: their text is parsed alone and must then name
 * something below the root. Both routes answer a backslash with a respelled path and report other
 * path errors as an escape from the root.
 */
#include "selvo/library/foundations/path.hpp"

#include <algorithm>

#include "selvo/library/foundations/repr.hpp"
#include "selvo/utils/message_result.hpp"

namespace selvo::library {

using utils::unexpected;

namespace {

std::string forward_slashes(std::string_view text) {
  std::string fixed(text);
  std::replace(fixed.begin(), fixed.end(), '\\', '/');
  return fixed;
}

std::string use_forward_slashes_hint(std::string_view text) {
  return "use forward slashes instead: `" + string_literal(forward_slashes(text)) + "`";
}

std::string escape_message(std::string_view text, std::string_view root) {
  std::string message = "path `" + string_literal(text) + "` would escape the ";
  message.append(root).append(" root");
  return message;
}

}  // namespace

utils::Expected<syntax::RootedPath, HintedString> PathOrStr::resolve(
    syntax::FileId current) const {
  // A path that is already rooted ignores `current`; the dereference below relies on text being
  // the only other case.
  if (const syntax::RootedPath* rooted = this->rooted()) return *rooted;
  const std::string& text = *this->text();
  const syntax::RootedPath& file = current.get();
  // A file without a parent uses a default path as its base. Otherwise `b.png` named in `/a/main`
  // is joined onto `/a`, giving `/a/b.png`.
  const syntax::VirtualPath base = file.vpath().parent().value_or(syntax::VirtualPath());
  auto joined = base.join(text);
  if (joined) return syntax::RootedPath(file.root(), std::move(*joined));
  if (joined.error() == syntax::PathError::Backslash)
    return unexpected(HintedString{
        "path must not contain a backslash",
        {use_forward_slashes_hint(text),
         "in earlier Selvo versions, backslashes indicated path separators on Windows",
         "this behavior is no longer supported as it is not portable"}});
  // No hint names a command-line option: this program offers none to move the
  // project root.
  const std::string_view root = file.root().is_project() ? "project" : "package";
  std::string sandbox = "cannot access files outside of the ";
  sandbox.append(root).append(" sandbox");
  // A new kind of PathError would also end up with this message unless it is handled above.
  return unexpected(HintedString{escape_message(text, root), {std::move(sandbox)}});
}

utils::Expected<syntax::RootedPath, HintedString> PathOrStr::resolve_if_some(
    std::optional<syntax::FileId> current) const {
  if (!current) return unexpected(HintedString{"cannot access file system from here", {}});
  return resolve(*current);
}

std::string repr(const syntax::RootedPath& path) {
  return "path(" + string_literal(path.vpath().text()) + ")";
}

utils::MessageResult<BundlePath> BundlePath::create(syntax::VirtualPath path) {
  if (path.text() == "/") return unexpected(std::string("path must have at least one component"));
  return BundlePath(std::move(path));
}

utils::Expected<BundlePath, HintedString> BundlePath::from_text(std::string_view text) {
  auto built = syntax::VirtualPath::create(text);
  if (!built) {
    if (built.error() == syntax::PathError::Backslash)
      return unexpected(
          HintedString{"path must not contain a backslash", {use_forward_slashes_hint(text)}});
    return unexpected(HintedString{escape_message(text, "bundle"), {}});
  }
  // Text that parses to the bare root is refused here, with the message from `create` and no
  // hints.
  auto bundle = create(std::move(*built));
  if (!bundle) return unexpected(HintedString{bundle.error().str(), {}});
  return std::move(*bundle);
}

}  // namespace selvo::library
