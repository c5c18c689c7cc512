#pragma once
// The install seed: the language an installer left in "install-seed.json"
// in the settings folder, applied once at start and then deleted.

#include <filesystem>
#include <string>
#include <variant>

#include "pilvar/engine/settings.hpp"
#include "pilvar/engine/settings/store.hpp"

namespace pilvar::engine::settings::seed {

struct NoSeed {
  bool operator==(const NoSeed&) const = default;
};
struct Applied {
  UiLanguage language;
  bool operator==(const Applied&) const = default;
};
// A language had been chosen already.
struct LeftUnapplied {
  bool operator==(const LeftUnapplied&) const = default;
};
// Unreadable or malformed, or its language couldn't be saved.
struct Ignored {
  std::string reason;
  bool operator==(const Ignored&) const = default;
};
// The settings file was unreadable at this start; the seed stays.
struct Waiting {
  bool operator==(const Waiting&) const = default;
};

using SeedOutcome = std::variant<NoSeed, Applied, LeftUnapplied, Ignored, Waiting>;

// Applies the seed in `dir` through the store; never fails.
SeedOutcome apply_install_seed(SettingsStore& store, const std::filesystem::path& dir);

}  // namespace pilvar::engine::settings::seed
