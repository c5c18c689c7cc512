#pragma once
// The failures of loading a source and of preparing or rendering a
// revision, each with a stable code that names its catalogue message
// ("error." followed by the code).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "pilvar/emit/formats/format_error.hpp"
#include "pilvar/render/convert.hpp"

namespace pilvar::render {

struct EngineError {
  enum class Code : std::uint8_t {
    Read,             // detail: the I/O error; name: the path
    NotYetSupported,  // detail: the extension or what is missing
    Excluded,         // detail: the extension; hint_key: the catalogue key of the hint
    Unknown,
    PasteTooLarge,    // max
    TooLarge,         // size, max
    TooManyRows,      // size, max
    NotAnImage,       // detail: the extension
    ImageUnreadable,  // detail
    BinaryPlist,
    AlreadyPdf,
    PdfProtected,
    PdfDamaged,
    NoJob,
    Format,   // format
    Convert,  // convert: a render or standards failure; name: the added PDF of a standards failure
    Options,  // detail: why the options can't be used, in English
  };
  Code code = Code::Unknown;
  std::string detail;
  std::string hint_key;
  std::uint64_t size = 0;
  std::uint64_t max = 0;
  std::optional<emit::formats::FormatError> format;
  std::optional<ConvertError> convert;
  // The path of a failed read; the added PDF of a standards failure.
  std::string name;

  static EngineError of(Code code, std::string detail = {}) {
    EngineError error;
    error.code = code;
    error.detail = std::move(detail);
    return error;
  }
  static EngineError of_format(emit::formats::FormatError format) {
    EngineError error = of(Code::Format);
    error.format = std::move(format);
    return error;
  }
  static EngineError of_convert(ConvertError convert) {
    EngineError error = of(Code::Convert);
    error.convert = std::move(convert);
    return error;
  }
  static EngineError sized(Code code, std::uint64_t size, std::uint64_t max) {
    EngineError error = of(code);
    error.size = size;
    error.max = max;
    return error;
  }

  // "engine.read", "paste.too_large", the format error's own code, the
  // conversion's code, and so on.
  std::string_view code_text() const;
};

}  // namespace pilvar::render
