// Patterns: gradients as shadings (with soft masks for their opacities)
// and tilings, numbered when first drawn and written when the document is
// finished.

#include <algorithm>
#include <cmath>

#include "selvo/pdf/document.hpp"
#include "writer/font.hpp"

namespace selvo::pdf {

// Hands out object numbers for paints, transparency groups and opacity masks, and later turns the
// stored entries into objects. pattern_ref, group_refs and opacity_mask_ref each search their own
// list first, so a repeated use gets the number it had before. write_patterns then goes through
// the three lists and files each result under the number already given out; helper objects such as
// shadings and mask forms take new ones there. It must run after the last of those requests, as an
// entry added later would have a number but no object.
Ref Document::pattern_ref(const PatternPaint& paint, const Matrix& matrix) {
  for (const PatternEntry& entry : patterns_) {
    if (entry.paint == paint && entry.matrix == matrix) return entry.ref;
  }
  patterns_.push_back({paint, matrix, reserve()});
  return patterns_.back().ref;
}

// Gives the form and the graphics state to draw it with. A match needs the same content and mask
// pointers and exactly the same opacity, so one content at 0.5 and at 0.6 becomes two forms. The
// mask may be null; the content may not, since write_patterns reads through it.
std::pair<Ref, Ref> Document::group_refs(const std::shared_ptr<const WriterTiling>& content, float opacity,
                                         const std::shared_ptr<const WriterTiling>& mask) {
  for (const GroupEntry& entry : groups_) {
    if (entry.content == content && entry.mask == mask && entry.opacity == opacity) return {entry.form, entry.state};
  }
  const Ref form = reserve();
  const Ref state = reserve();
  groups_.push_back({content, mask, opacity, form, state});
  return {form, state};
}

namespace {

Array matrix_array(const Matrix& m) { return Array{m[0], m[1], m[2], m[3], m[4], m[5]}; }

Array components(const GradientColor& color, std::uint32_t count) {
  Array out;
  for (std::uint32_t i = 0; i < count; ++i) out.push_back(static_cast<double>(color.c[i]));
  return out;
}

// The colour function over [0, 1]: one interpolation between each pair of
// neighbouring stops, stitched at their offsets.
Dict gradient_function(const std::vector<WriterGradient::Stop>& stops, std::uint32_t channels) {
  auto pair = [&](const GradientColor& a, const GradientColor& b) {
    Dict f;
    f.set("FunctionType", 2).set("Domain", Array{0, 1}).set("C0", components(a, channels)).set("C1", components(b, channels)).set("N", 1);
    return f;
  };
  if (stops.size() < 2) {
    const GradientColor color = stops.empty() ? GradientColor{} : stops.front().color;
    return pair(color, color);
  }
  Array functions, bounds, encode;
  // Segments of no length at either end show nothing; inside, they make
  // a sharp step.
  std::vector<std::pair<const WriterGradient::Stop*, const WriterGradient::Stop*>> segments;
  // The pieces must cover all of [0, 1], so a first stop after 0, or a last one before 1, is
  // extended by a flat segment of its own colour.
  if (stops.front().offset > 0) segments.emplace_back(&stops.front(), &stops.front());
  for (std::size_t i = 0; i + 1 < stops.size(); ++i) {
    const auto& a = stops[i];
    const auto& b = stops[i + 1];
    if (b.offset <= a.offset && (a.offset <= 0 || b.offset >= 1)) continue;
    segments.emplace_back(&a, &b);
  }
  if (stops.back().offset < 1) segments.emplace_back(&stops.back(), &stops.back());
  if (segments.empty()) return pair(stops.back().color, stops.back().color);
  // Each segment after the first begins at its first stop.
  float previous = 0;
  for (std::size_t i = 0; i < segments.size(); ++i) {
    const auto [a, b] = segments[i];
    functions.push_back(pair(a->color, b->color));
    // Each piece runs its own interpolation from 0 to 1, whatever the length of its stretch.
    encode.push_back(0);
    encode.push_back(1);
    if (i > 0) {
      // Stops at 0.2, 0.6 and 1 give a flat start, then 0.2 to 0.6 and 0.6 to 1, hence the bounds
      // 0.2 and 0.6: one fewer than the functions. The clamp keeps a bound from falling below the
      // one before it or passing 1.
      previous = std::clamp(a->offset, previous, 1.0f);
      bounds.push_back(previous);
    }
  }
  Dict f;
  f.set("FunctionType", 3).set("Domain", Array{0, 1}).set("Functions", std::move(functions));
  f.set("Bounds", std::move(bounds)).set("Encode", std::move(encode));
  return f;
}

void put_u32(std::string& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((v >> shift) & 0xFF);
}

}  // namespace

// The ref is that of the graphics state carrying the soft mask, not of the gradient. Gradients are
// told apart by pointer, so two equal ones held separately get a mask each.
Ref Document::opacity_mask_ref(const std::shared_ptr<const WriterGradient>& gradient) {
  for (const auto& [known, ref] : opacity_masks_) {
    if (known == gradient) return ref;
  }
  opacity_masks_.emplace_back(gradient, reserve());
  return opacity_masks_.back().second;
}

// Writes the shading and gives its ref. With `opacity`, a copy of the gradient takes each stop's
// opacity as its first channel and goes through a second call as an ordinary grey gradient, so the
// mask keeps the geometry and offsets of the colours.
Ref Document::write_gradient(const WriterGradient& gradient, std::vector<IndirectObject>& objects, bool opacity) {
  if (opacity) {
    // The opacities as a grey gradient of the same shape.
    WriterGradient grey = gradient;
    grey.space = ImageSpace::Gray;
    for (WriterGradient::Stop& stop : grey.stops) stop.color.c = {stop.opacity, 0, 0, 0};
    return write_gradient(grey, objects);
  }
  const std::uint32_t channels = image_channels(gradient.space);
  Dict shading;
  shading.set("ColorSpace", name(device_space(gradient.space)));
  if (gradient.anti_alias) shading.set("AntiAlias", true);
  const Ref ref = reserve();
  if (gradient.kind != WriterGradient::Kind::Angular) {
    const auto& c = gradient.coords;
    if (gradient.kind == WriterGradient::Kind::Linear) {
      shading.set("ShadingType", 2).set("Coords", Array{c[0], c[1], c[2], c[3]});
    } else {
      shading.set("ShadingType", 3).set("Coords", Array{c[0], c[1], c[2], c[3], c[4], c[5]});
    }
    shading.set("Function", gradient_function(gradient.stops, channels)).set("Extend", Array{true, true});
    objects.push_back({ref, std::move(shading), std::nullopt, true});
    return ref;
  }
  // An angular gradient as a fan of triangles around its centre, one per
  // pair of neighbouring stops; far enough out to cover any paint box.
  constexpr double kRadius = 20000;
  constexpr double kTurn = 6.283185307179586;
  const double cx = gradient.coords[0], cy = gradient.coords[1];
  std::string data;
  auto vertex = [&](double x, double y, const GradientColor& color) {
    // Edge flag 0 starts a new triangle, so each three vertices stand alone and a skipped pair of
    // stops does not disturb the rest.
    data += '\0';
    // Coordinates are stored as fractions of a square of side 2 * kRadius around the centre,
    // scaled to 32 bits, high byte first. The centre gives 0.5, stored as 2147483647 after
    // truncation.
    put_u32(data, static_cast<std::uint32_t>(std::clamp((x - cx + kRadius) / (2 * kRadius), 0.0, 1.0) * 4294967295.0));
    put_u32(data, static_cast<std::uint32_t>(std::clamp((y - cy + kRadius) / (2 * kRadius), 0.0, 1.0) * 4294967295.0));
    for (std::uint32_t i = 0; i < channels; ++i) {
      data += static_cast<char>(static_cast<std::uint8_t>(std::lround(std::clamp(color.c[i], 0.0f, 1.0f) * 255)));
    }
  };
  for (std::size_t i = 0; i + 1 < gradient.stops.size(); ++i) {
    const auto& a = gradient.stops[i];
    const auto& b = gradient.stops[i + 1];
    if (!(b.offset > a.offset)) continue;
    GradientColor middle;
    for (std::size_t k = 0; k < 4; ++k) middle.c[k] = (a.color.c[k] + b.color.c[k]) / 2;
    // Offsets turn from the positive x axis towards positive y: 0.25 puts the vertex at (cx, cy +
    // kRadius).
    const double a0 = a.offset * kTurn, a1 = b.offset * kTurn;
    vertex(cx, cy, middle);
    vertex(cx + kRadius * std::cos(a0), cy + kRadius * std::sin(a0), a.color);
    vertex(cx + kRadius * std::cos(a1), cy + kRadius * std::sin(a1), b.color);
  }
  // Decode undoes the scaling in vertex() and must follow its order: x, y, then one pair for each
  // channel.
  Array decode{cx - kRadius, cx + kRadius, cy - kRadius, cy + kRadius};
  for (std::uint32_t i = 0; i < channels; ++i) {
    decode.push_back(0);
    decode.push_back(1);
  }
  shading.set("ShadingType", 4).set("BitsPerCoordinate", 32).set("BitsPerComponent", 8).set("BitsPerFlag", 8);
  shading.set("Decode", std::move(decode));
  objects.push_back({ref, std::move(shading), std::move(data), true});
  return ref;
}

void Document::write_patterns(std::vector<IndirectObject>& objects) {
  // A soft mask is drawn in the space in force when its state is set, the
  // space the gradient is drawn in: its pattern takes the gradient's own
  // transform, and its form reaches far beyond any paint box.
  constexpr double kFar = 1e5;
  for (const auto& [gradient, ref] : opacity_masks_) {
    Dict pattern;
    pattern.set("Type", name("Pattern")).set("PatternType", 2);
    pattern.set("Matrix", matrix_array(gradient->transform));
    pattern.set("Shading", write_gradient(*gradient, objects, true));
    const Ref pattern_ref = reserve();
    objects.push_back({pattern_ref, std::move(pattern), std::nullopt, true});
    Dict patterns;
    patterns.set("P0", pattern_ref);
    Dict resources;
    resources.set("Pattern", std::move(patterns));
    Dict group;
    group.set("Type", name("Group")).set("S", name("Transparency")).set("CS", name("DeviceGray"));
    Dict form;
    form.set("Type", name("XObject")).set("Subtype", name("Form"));
    form.set("BBox", Array{-kFar, -kFar, kFar, kFar}).set("Group", std::move(group));
    form.set("Resources", std::move(resources));
    const Ref form_ref = reserve();
    // P0 must be the name in the resources above, and the rectangle repeats kFar as text: from
    // -100000, 200000 wide and high. A change to one needs the same change to the other.
    objects.push_back({form_ref, std::move(form), std::string("/Pattern cs /P0 scn -100000 -100000 200000 200000 re f\n"), true});
    Dict mask;
    // The grey painted by the form is read as the mask's strength: a stop of opacity 0.25 is drawn
    // as grey 0.25 and lets a quarter through.
    mask.set("Type", name("Mask")).set("S", name("Luminosity")).set("G", form_ref);
    Dict state;
    state.set("Type", name("ExtGState")).set("SMask", std::move(mask));
    objects.push_back({ref, std::move(state), std::nullopt, true});
  }

  // Transparency groups: forms drawn in the space they are placed in, so
  // their box reaches far beyond any content.
  auto group_form = [&](const WriterTiling& cell) {
    Dict group;
    group.set("Type", name("Group")).set("S", name("Transparency")).set("CS", name("DeviceRGB"));
    Dict form;
    form.set("Type", name("XObject")).set("Subtype", name("Form"));
    form.set("BBox", Array{-kFar, -kFar, kFar, kFar}).set("Group", std::move(group));
    form.set("Resources", cell.resources);
    return form;
  };
  for (const GroupEntry& entry : groups_) {
    objects.push_back({entry.form, group_form(*entry.content), entry.content->content, true});
    Dict state;
    // Set on the state, the opacity applies to the finished group as a whole, so overlapping parts
    // inside it do not show through each other.
    state.set("Type", name("ExtGState")).set("CA", static_cast<double>(entry.opacity)).set("ca", static_cast<double>(entry.opacity));
    if (entry.mask) {
      // This number is taken only now because nothing but the state below refers to the mask form.
      // White parts of the mask show the group and black parts hide it.
      const Ref mask_form = reserve();
      objects.push_back({mask_form, group_form(*entry.mask), entry.mask->content, true});
      Dict mask;
      mask.set("Type", name("Mask")).set("S", name("Luminosity")).set("G", mask_form);
      state.set("SMask", std::move(mask));
    }
    objects.push_back({entry.state, std::move(state), std::nullopt, true});
  }

  for (const PatternEntry& entry : patterns_) {
    Dict pattern;
    pattern.set("Type", name("Pattern"));
    if (const auto& gradient = entry.paint.gradient) {
      pattern.set("PatternType", 2);
      // Unlike a mask's pattern, this one also takes the matrix given to pattern_ref, which is why
      // the same paint under two matrices has two entries.
      pattern.set("Matrix", matrix_array(after(entry.matrix, gradient->transform)));
      pattern.set("Shading", write_gradient(*gradient, objects));
      objects.push_back({entry.ref, std::move(pattern), std::nullopt, true});
    } else if (const auto& tiling = entry.paint.tiling) {
      pattern.set("PatternType", 1).set("PaintType", 1).set("TilingType", 1);
      pattern.set("BBox", Array{0, 0, tiling->width, tiling->height});
      // The steps are separate from the cell's size: larger ones leave gaps between the tiles,
      // smaller ones make them overlap.
      pattern.set("XStep", tiling->step_x).set("YStep", tiling->step_y);
      pattern.set("Resources", tiling->resources);
      pattern.set("Matrix", matrix_array(after(entry.matrix, tiling->transform)));
      objects.push_back({entry.ref, std::move(pattern), tiling->content, true});
    }
  }
}

}  // namespace selvo::pdf
