#pragma once
// Block spacing given in ems, as the model's default styles write it.

#include "selvo/library/foundations/smart.hpp"
#include "selvo/library/layout/spacing.hpp"

namespace selvo::library::model {

inline Smart<Spacing> em_spacing(double em) { return Spacing(Rel::from_length(Length::from_em(Em(em)))); }

}  // namespace selvo::library::model
