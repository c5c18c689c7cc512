// Copying, moving and destroying warnings: the variant of every kind
// compiles to a table per operation, built here once and apart from the
// warnings' views, which would otherwise take a file too costly to compile.

#include "pilvar/core/warning.hpp"

namespace pilvar::core {

Warning::Warning(const Warning& other) = default;
Warning::Warning(Warning&& other) noexcept = default;
Warning& Warning::operator=(const Warning& other) = default;
Warning& Warning::operator=(Warning&& other) noexcept = default;
Warning::~Warning() = default;

}  // namespace pilvar::core
