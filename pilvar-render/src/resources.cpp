#include "pilvar/render/resources.hpp"

namespace pilvar::render::resources {

// The embedded files are written beside the templates' own table; until it
// is in, documents find no template.
std::span<const EmbeddedFile> templates() { return {}; }

EmbeddedFile code_theme() { return {kCodeThemePath, {}}; }

std::span<const EmbeddedFile> syntaxes() { return {}; }

}  // namespace pilvar::render::resources
