/*
 * Loads the given source through the engine's world and pairs it with its bytes as a profile.
 */
#include "selvo/library/visualize/icc_profile.hpp"

#include "selvo/library/engine.hpp"

namespace selvo::library {

DiagResult<IccProfile> Load<IccProfile>::load(Engine& engine, Spanned<Source> given) {
  SELVO_TRY(auto loaded, library::load(given, engine.world));
  return IccProfile{std::move(given.v), std::move(loaded.data)};
}

}  // namespace selvo::library
