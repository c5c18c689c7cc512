#include "selvo/library/text/case.hpp"

#include <unicode/ustring.h>
#include <unicode/utf8.h>

#include <vector>

#include "selvo/library/elements/foundations/styled_elem.hpp"
#include "selvo/library/foundations/symbol.hpp"
#include "selvo/library/text/internal_fields.hpp"
#include "selvo/utils/fault.hpp"

namespace selvo::library {

namespace {

std::u16string to_utf16(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    UChar32 c = 0;
    U8_NEXT_OR_FFFD(reinterpret_cast<const std::uint8_t*>(text.data()), i, text.size(), c);
    if (U_IS_BMP(c)) {
      out.push_back(static_cast<char16_t>(c));
    } else {
      out.push_back(static_cast<char16_t>(U16_LEAD(c)));
      out.push_back(static_cast<char16_t>(U16_TRAIL(c)));
    }
  }
  return out;
}

std::string to_utf8(const std::u16string& text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    UChar32 c = 0;
    U16_NEXT_OR_FFFD(text.data(), i, text.size(), c);
    std::uint8_t buffer[4];
    std::size_t length = 0;
    U8_APPEND_UNSAFE(buffer, length, c);
    out.append(reinterpret_cast<const char*>(buffer), length);
  }
  return out;
}

}  // namespace

std::string to_case(std::string_view text, Case to) {
  const std::u16string source = to_utf16(text);
  if (source.size() > static_cast<std::size_t>(INT32_MAX / 3)) throw std::bad_alloc();
  const auto length = static_cast<int32_t>(source.size());
  // A full mapping grows a text at most threefold.
  std::u16string result(source.size() * 3, u'\0');
  UErrorCode status = U_ZERO_ERROR;
  const int32_t written =
      to == Case::Upper
          ? u_strToUpper(reinterpret_cast<UChar*>(result.data()), static_cast<int32_t>(result.size()),
                         reinterpret_cast<const UChar*>(source.data()), length, "", &status)
          : u_strToLower(reinterpret_cast<UChar*>(result.data()), static_cast<int32_t>(result.size()),
                         reinterpret_cast<const UChar*>(source.data()), length, "", &status);
  if (U_FAILURE(status)) utils::fault(std::string("case mapping failed: ") + u_errorName(status));
  result.resize(static_cast<std::size_t>(written));
  return to_utf8(result);
}

Caseable change_case(Caseable text, Case to) {
  if (const Str* str = std::get_if<Str>(&text)) return Str(to_case(str->view(), to));
  Styles styles;
  styles.set(text::internal_property(text::InternalField::CaseChange, std::optional<Case>(to)));
  return Content::pack(foundations::StyledElem{std::get<Content>(std::move(text)), std::move(styles)});
}

CastInfo FromValue<Caseable>::info() { return CastInfo::of(Kind::Str) + CastInfo::of(Kind::Content); }

utils::Expected<Caseable, HintedString> FromValue<Caseable>::cast(const Value& value) {
  if (value.is_str()) return Caseable(value.as_str());
  if (value.is_symbol()) return Caseable(Str(value.as_symbol().get()));
  if (value.is_none()) return Caseable(Content::empty());
  if (value.is_content()) return Caseable(value.as_content());
  return utils::unexpected(info().error(value));
}

Value into_value(const Caseable& caseable) {
  if (const Str* str = std::get_if<Str>(&caseable)) return Value::from_str(*str);
  return Value::from_content(std::get<Content>(caseable));
}

std::string_view debug(Case value) { return value == Case::Upper ? "Upper" : "Lower"; }
std::string_view debug(Smallcaps value) { return value == Smallcaps::All ? "All" : "Minuscules"; }

std::string debug(const ShiftSettings& settings) {
  const auto smart = [](const std::optional<Em>& em) { return em ? "Custom(" + debug(*em) + ")" : std::string("Auto"); };
  return std::string("ShiftSettings { typographic: ") + (settings.typographic ? "true" : "false") +
         ", shift: " + smart(settings.shift) + ", size: " + smart(settings.size) +
         ", kind: " + (settings.kind == ScriptKind::Super ? "Super" : "Sub") + " }";
}

}  // namespace selvo::library
