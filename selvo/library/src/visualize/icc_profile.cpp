#include "selvo/library/visualize/icc_profile.hpp"

#include "selvo/library/engine.hpp"

namespace selvo::library {

DiagResult<IccProfile> Load<IccProfile>::load(Engine& engine, Spanned<Source> given) {
  auto loaded = library::load(given, engine.world);
  if (!loaded) return utils::unexpected(std::move(loaded).error());
  return IccProfile{std::move(given.v), std::move(loaded->data)};
}

}  // namespace selvo::library
