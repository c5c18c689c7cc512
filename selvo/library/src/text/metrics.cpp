// Vertical and decoration metrics of a face at its current coordinates.

#include "selvo/library/text/metrics.hpp"

#include <hb-ot.h>
#include <hb.h>

#include <cmath>
#include <limits>

#include "sfnt.hpp"

namespace selvo::library {

namespace {

// Looks for `fvar` once, at construction, so that static fonts skip the variation lookup. The font
// is borrowed, with no reference taken, and must outlive the reader.
class MetricReader final {
 public:
  explicit MetricReader(hb_font_t* font)
      : font_(font), variable_(sfnt::has_table(hb_font_get_face(font), Tag::from_bytes("fvar"))) {}

  // A field value moved by the `MVAR` delta of `tag` at the current
  // coordinates; a sum that is not a number or leaves the 16-bit range
  // keeps the value as read.
  double adjusted(std::int16_t value, hb_ot_metrics_tag_t tag) const {
    if (!variable_) return value;
    const float delta = hb_ot_metrics_get_variation(font_, tag);
    const float sum = static_cast<float>(value) + delta;
    // Tested before the range, because comparisons with NaN are false and it would slip through as
    // a result.
    if (std::isnan(sum)) return value;
    // Rounds toward zero: 500 + 10.7 gives 510, and -200 - 10.7 gives -210. The range check
    // follows, so 32767.5 is still accepted as 32767.
    const float truncated = std::trunc(sum);
    if (truncated < std::numeric_limits<std::int16_t>::min() ||
        truncated > std::numeric_limits<std::int16_t>::max()) {
      return value;
    }
    return truncated;
  }

 private:
  hb_font_t* font_;
  bool variable_;
};

}  // namespace

FontMetrics FontMetrics::from_ttf(hb_font_t* font) {
  hb_face_t* face = hb_font_get_face(font);
  const sfnt::View os2 = sfnt::table(face, Tag::from_bytes("OS/2"));
  const sfnt::View post = sfnt::table(face, Tag::from_bytes("post"));
  const sfnt::View head = sfnt::table(face, Tag::from_bytes("head"));
  const sfnt::View hhea = sfnt::table(face, Tag::from_bytes("hhea"));
  const MetricReader reader(font);

  FontMetrics m;
  // Set before the `to_em` calls below, which are made on this same `m`.
  m.units_per_em = head.u16(18).value_or(0);
  // An `OS/2` field past the end of the table reads as 0.
  auto field = [&](std::size_t offset, hb_ot_metrics_tag_t tag) {
    return m.to_em(reader.adjusted(os2.i16(offset).value_or(0), tag));
  };

  const bool has_os2 = !os2.empty();
  if (has_os2) {
    const std::uint16_t version = os2.u16(0).value_or(0);
    m.ascender = field(68, HB_OT_METRICS_TAG_HORIZONTAL_ASCENDER);
    // The ascender stands in for both heights until a positive value replaces it.
    m.cap_height = m.ascender;
    m.x_height = m.ascender;
    // The field at 88 takes two bytes, hence 90. The x-height at 86 needs only 88, so a table of
    // 88 bytes can supply it while the cap height stays at the ascender.
    if (version >= 2 && os2.size() >= 90) {
      Em cap = field(88, HB_OT_METRICS_TAG_CAP_HEIGHT);
      if (cap.get() > 0) m.cap_height = cap;
    }
    if (version >= 2 && os2.size() >= 88) {
      Em x = field(86, HB_OT_METRICS_TAG_X_HEIGHT);
      if (x.get() > 0) m.x_height = x;
    }
    m.descender = field(70, HB_OT_METRICS_TAG_HORIZONTAL_DESCENDER);
    // Position comes first, then thickness, the reverse of their order in the table.
    m.strikethrough = {field(28, HB_OT_METRICS_TAG_STRIKEOUT_OFFSET),
                       field(26, HB_OT_METRICS_TAG_STRIKEOUT_SIZE)};
    // `OS/2` counts the subscript offset downward, so it is negated to make up positive: 140 units
    // of 1000 become -0.14 em. The superscript offset already points up.
    m.subscript = ScriptMetrics{field(10, HB_OT_METRICS_TAG_SUBSCRIPT_EM_X_SIZE),
                                field(12, HB_OT_METRICS_TAG_SUBSCRIPT_EM_Y_SIZE),
                                field(14, HB_OT_METRICS_TAG_SUBSCRIPT_EM_X_OFFSET),
                                -field(16, HB_OT_METRICS_TAG_SUBSCRIPT_EM_Y_OFFSET)};
    m.superscript = ScriptMetrics{field(18, HB_OT_METRICS_TAG_SUPERSCRIPT_EM_X_SIZE),
                                  field(20, HB_OT_METRICS_TAG_SUPERSCRIPT_EM_Y_SIZE),
                                  field(22, HB_OT_METRICS_TAG_SUPERSCRIPT_EM_X_OFFSET),
                                  field(24, HB_OT_METRICS_TAG_SUPERSCRIPT_EM_Y_OFFSET)};
  } else {
    m.ascender = m.to_em(hhea.i16(4).value_or(0));
    m.descender = m.to_em(hhea.i16(6).value_or(0));
    m.cap_height = m.ascender;
    m.x_height = m.ascender;
  }

  const bool has_post = !post.empty();
  if (has_post) {
    m.underline = {m.to_em(reader.adjusted(post.i16(8).value_or(0),
                                           HB_OT_METRICS_TAG_UNDERLINE_OFFSET)),
                   m.to_em(reader.adjusted(post.i16(10).value_or(0),
                                           HB_OT_METRICS_TAG_UNDERLINE_SIZE))};
  } else {
    // Underline and strikethrough lend each other a thickness when one table is absent. The `OS/2`
    // strikethrough is therefore read before this point, and the fallback strikethrough is set
    // after it. With neither table, both are 0.06 em thick.
    m.underline = {Em(-0.2), has_os2 ? m.strikethrough.thickness : Em(0.06)};
  }
  if (!has_os2) {
    m.strikethrough = {Em(0.25), has_post ? m.underline.thickness : Em(0.06)};
  }
  // Comes last because it needs the final cap height and underline: a cap height of 0.7 em puts
  // the overline at 0.8 em.
  m.overline = {m.cap_height + Em(0.1), m.underline.thickness};
  return m;
}

}  // namespace selvo::library
