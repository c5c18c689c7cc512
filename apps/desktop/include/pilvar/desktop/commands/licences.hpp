#pragma once
// The licence notices of the components the program is built from, as
// built: made from the components' own licence files when the program is
// built (tools/notices.py) and compiled in.

#include <cstddef>
#include <string_view>

namespace pilvar::desktop::licences {

// Markdown text: a title, an introduction, the contents, one entry per
// component (name and version, licence, rights holders, source) and the
// full licence texts.
std::string_view notices();

}  // namespace pilvar::desktop::licences
