#include "visualize/cmyk_transform.hpp"

#include <lcms2.h>

#include "selvo/utils/fault.hpp"

namespace selvo::library {
namespace {

constexpr std::uint8_t kProfile[] = {
#include "visualize/cmyk_profile.inc"
};

// Owns the profiles and the transform for the rest of the run.
class CmykTransform final {
 public:
  CmykTransform() {
    cmsHPROFILE input = cmsOpenProfileFromMem(kProfile, sizeof kProfile);
    cmsHPROFILE output = cmsCreate_sRGBProfile();
    if (input != nullptr && output != nullptr) {
      transform_ = cmsCreateTransform(input, TYPE_CMYK_8, output, TYPE_RGB_8,
                                      INTENT_PERCEPTUAL, cmsFLAGS_NOCACHE);
    }
    if (input != nullptr) cmsCloseProfile(input);
    if (output != nullptr) cmsCloseProfile(output);
    if (transform_ == nullptr) utils::fault("the embedded CMYK profile cannot be used");
  }
  CmykTransform(const CmykTransform&) = delete;
  CmykTransform& operator=(const CmykTransform&) = delete;
  ~CmykTransform() { cmsDeleteTransform(transform_); }

  // A transform without a cache of its own is safe to run from several
  // threads at once.
  std::array<std::uint8_t, 3> run(std::array<std::uint8_t, 4> ink) const {
    std::array<std::uint8_t, 3> rgb{};
    cmsDoTransform(transform_, ink.data(), rgb.data(), 1);
    return rgb;
  }

 private:
  cmsHTRANSFORM transform_ = nullptr;
};

}  // namespace

std::array<std::uint8_t, 3> cmyk_transform(std::array<std::uint8_t, 4> ink) {
  static const CmykTransform transform;
  return transform.run(ink);
}

std::span<const std::uint8_t> cmyk_profile_bytes() { return kProfile; }

}  // namespace selvo::library
