// Links over frames and hidden content, read from the styles.

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "selvo/layout/blocks.hpp"
#include "selvo/library/elements/layout/hide_elem.hpp"
#include "selvo/library/elements/model/link_elem.hpp"
#include "selvo/library/elements/model/par_elem.hpp"
#include "selvo/library/style/resolve.hpp"

namespace selvo::layout {
namespace {

using library::Destination;
using library::layout::HideElem;
using library::model::LinkElem;
using library::model::ParElem;

// The internal fields the link and hide rules set on their bodies.
constexpr std::uint8_t kActiveDestinationField = 2;
constexpr std::uint8_t kHidingField = 1;
// The default leading, in em.
constexpr double kLeadingEm = 0.65;

// Wraps a destination in the library's generic item payload, so that a link item can carry it
// without knowing its type. destination_of gets it back by a checked cast to this exact class, so
// only payloads made by link_payload are recognised.
class DestinationPayload final : public library::ItemPayload {
 public:
  explicit DestinationPayload(Destination destination) : destination_(std::move(destination)) {}
  void hash(utils::StableHasher& hasher) const override { hash_into(hasher, destination_); }
  std::string debug() const override { return destination_.debug(); }
  const Destination& destination() const { return destination_; }

 private:
  Destination destination_;
};

}  // namespace

FrameMarkers FrameMarkers::get_in(const StyleChain& chain) {
  return {chain.get<std::optional<Destination>>(LinkElem::elem(), kActiveDestinationField,
                                                std::nullopt),
          chain.get<bool>(HideElem::elem(), kHidingField, false)};
}

library::PayloadRef link_payload(Destination destination) {
  return std::make_shared<const DestinationPayload>(std::move(destination));
}

// Gives null for an empty payload or one of another class. The pointer refers into the payload, so
// it must not outlive the last reference to it.
const Destination* destination_of(const library::PayloadRef& payload) {
  const auto* typed = dynamic_cast<const DestinationPayload*>(payload.get());
  return typed != nullptr ? &typed->destination() : nullptr;
}

// The outset widens only the link's area, not the frame. A 100 x 20 frame with an outset of 5 on
// each side gets a 110 x 30 link placed at (-5, -5), so it reaches past the frame evenly.
void modify(Frame& frame, const FrameMarkers& markers,
            const std::optional<library::Sides<Abs>>& outset) {
  if (markers.link) {
    Size size = frame.size();
    library::Point pos;
    if (outset) {
      size = {size.x + outset->left + outset->right, size.y + outset->top + outset->bottom};
      pos = {-outset->left, -outset->top};
    }
    frame.push(pos, library::LinkItem{link_payload(*markers.link), size});
  }
  if (markers.hide) frame.hide();
}

// Extends the link by half the leading above and below, so that links on neighbouring lines meet
// without a gap. At a 10pt font the default leading is 6.5pt, which adds 3.25pt on either side.
void modify_text(Frame& frame, const StyleChain& chain) {
  const FrameMarkers markers = FrameMarkers::get_in(chain);
  if (!markers.link && !markers.hide) return;
  const library::Length leading = chain.get<library::Length>(
      ParElem::elem(), ParElem::kLeading, library::Length{Abs::zero(), library::Em(kLeadingEm)});
  Abs half = library::resolve(leading, chain) / 2.0;
  // An infinite or undefined leading would otherwise end up in the link's position and size.
  if (!half.is_finite()) half = Abs::zero();
  modify(frame, markers, library::Sides<Abs>{Abs::zero(), half, Abs::zero(), half});
}

// The empty destination shadows the one further up the chain, so get_in finds no link in the
// result, while the hidden flag stays as it was.
StyleChain without_link(const StyleChain& chain, library::Styles& storage) {
  LinkElem::set_internal_2(storage, std::nullopt);
  return chain.chain(storage);
}

}  // namespace selvo::layout
