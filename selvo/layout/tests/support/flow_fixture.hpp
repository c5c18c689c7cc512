#pragma once
// The flow tests' helpers on top of the stand-ins: a readable form of
// fragments and golden-file comparison.

#include "support/fixed_lines.hpp"
#include "support/golden.hpp"
