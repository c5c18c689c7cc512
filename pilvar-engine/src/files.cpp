#include "pilvar/engine/files.hpp"

#include "pilvar/core/utf8.hpp"

namespace pilvar::engine {

bool JobFile::is_pdf() const {
  const SharedLoaded* source = loaded();
  return source != nullptr && (*source)->kind == core::SourceKind::Pdf;
}

std::string display_file_name(std::string_view path) {
  std::string_view rest = path;
  while (rest.size() > 1 && rest.back() == '/') rest.remove_suffix(1);
  const std::size_t slash = rest.rfind('/');
  const std::string_view last = slash == std::string_view::npos ? rest : rest.substr(slash + 1);
  if (last.empty() || last == "." || last == ".." || last == "/") return core::utf8::to_valid(path);
  return core::utf8::to_valid(last);
}

}  // namespace pilvar::engine
