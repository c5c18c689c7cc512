// The CBOR reader: one data item from the start of the bytes, with bignums,
// chunked strings and a bound on nesting.

#include <cmath>
#include <cstring>
#include <optional>
#include <string>

#include "selvo/library/foundations/bytes.hpp"
#include "selvo/library/loading/loading.hpp"
#include "selvo/utils/utf8.hpp"
#include "value_builder.hpp"

namespace selvo::library::loading {
namespace {

constexpr std::string_view kCborFailed = "failed to parse CBOR";

class CborReader {
 public:
  explicit CborReader(std::string_view data) : data_(data) {}

  std::optional<std::string> error;

  std::optional<Value> item(std::uint32_t depth) {
    std::uint8_t initial = 0;
    if (!byte(initial)) return std::nullopt;
    const std::uint8_t major = initial >> 5;
    const std::uint8_t info = initial & 0x1f;
    if (major == 7) return simple(info);
    std::uint64_t argument = 0;
    const bool indefinite = info == 31;
    if (indefinite) {
      if (major == 0 || major == 1 || major == 6) return fail("invalid indefinite length");
    } else if (!read_argument(info, argument)) {
      return std::nullopt;
    }
    switch (major) {
      case 0: return build_unsigned(argument);
      case 1: return build_i128(-1 - static_cast<__int128>(argument));
      case 2:
      case 3: {
        std::string bytes;
        if (!string(major, indefinite, argument, bytes)) return std::nullopt;
        if (major == 2) {
          return Value::from_bytes(Bytes(std::vector<std::uint8_t>(bytes.begin(), bytes.end())));
        }
        if (!utils::utf8::is_valid(bytes)) {
          return fail("invalid UTF-8 in text string");
        }
        return Value::from_str(Str(bytes));
      }
      case 4:
      case 5: {
        if (depth >= kCborMaxDepth) return fail("recursion limit exceeded");
        return major == 4 ? array(indefinite, argument, depth) : map(indefinite, argument, depth);
      }
      default: return tag(argument, depth);
    }
  }

  std::nullopt_t fail(std::string detail) {
    if (!error) error = std::move(detail);
    return std::nullopt;
  }

 private:
  bool byte(std::uint8_t& out) {
    if (pos_ >= data_.size()) {
      fail("unexpected end of input");
      return false;
    }
    out = static_cast<std::uint8_t>(data_[pos_++]);
    return true;
  }

  bool bytes_be(std::size_t count, std::uint64_t& out) {
    if (data_.size() - pos_ < count) {
      fail("unexpected end of input");
      return false;
    }
    out = 0;
    for (std::size_t i = 0; i < count; ++i) out = (out << 8) | static_cast<std::uint8_t>(data_[pos_++]);
    return true;
  }

  bool read_argument(std::uint8_t info, std::uint64_t& out) {
    if (info < 24) {
      out = info;
      return true;
    }
    if (info > 27) {
      fail("invalid additional information " + std::to_string(info));
      return false;
    }
    return bytes_be(std::size_t{1} << (info - 24), out);
  }

  bool at_break() {
    if (pos_ < data_.size() && static_cast<std::uint8_t>(data_[pos_]) == 0xff) {
      ++pos_;
      return true;
    }
    return false;
  }

  bool definite_string(std::uint64_t length, std::string& out) {
    if (length > data_.size() - pos_) {
      fail("unexpected end of input");
      return false;
    }
    out.append(data_.substr(pos_, static_cast<std::size_t>(length)));
    pos_ += static_cast<std::size_t>(length);
    return true;
  }

  bool string(std::uint8_t major, bool indefinite, std::uint64_t length, std::string& out) {
    if (!indefinite) return definite_string(length, out);
    while (!at_break()) {
      std::uint8_t initial = 0;
      if (!byte(initial)) return false;
      std::uint64_t chunk = 0;
      if ((initial >> 5) != major || (initial & 0x1f) == 31) {
        fail("invalid chunk in an indefinite-length string");
        return false;
      }
      if (!read_argument(initial & 0x1f, chunk) || !definite_string(chunk, out)) return false;
    }
    return true;
  }

  std::optional<Value> array(bool indefinite, std::uint64_t count, std::uint32_t depth) {
    Array items;
    for (std::uint64_t i = 0; indefinite ? !at_break() : i < count; ++i) {
      // Each item takes at least one byte: a count beyond the data ends
      // with the data instead of reserving for it.
      auto value = item(depth + 1);
      if (!value) return std::nullopt;
      items.push_back(std::move(*value));
    }
    return Value::from_array(std::move(items));
  }

  std::optional<Value> map(bool indefinite, std::uint64_t count, std::uint32_t depth) {
    Dict entries;
    for (std::uint64_t i = 0; indefinite ? !at_break() : i < count; ++i) {
      auto key = item(depth + 1);
      if (!key) return std::nullopt;
      if (!key->is(Kind::Str)) return fail("invalid type: " + std::string(kind_name(*key)) + ", expected str");
      auto value = item(depth + 1);
      if (!value) return std::nullopt;
      entries.insert(key->as_str(), std::move(*value));
    }
    return build_map(std::move(entries));
  }

  static std::string_view kind_name(const Value& value) {
    switch (value.kind()) {
      case Kind::None: return "null";
      case Kind::Bool: return "boolean";
      case Kind::Int: return "integer";
      case Kind::Float: return "floating point";
      case Kind::Bytes: return "byte array";
      case Kind::Array: return "sequence";
      default: return "map";
    }
  }

  // Bignums become numbers; every other tag is refused like the builder
  // refuses an enumeration.
  std::optional<Value> tag(std::uint64_t number, std::uint32_t depth) {
    (void)depth;
    if ((number == 2 || number == 3) && pos_ < data_.size()) {
      const auto next = static_cast<std::uint8_t>(data_[pos_]);
      std::uint64_t length = 0;
      const std::size_t saved = pos_;
      ++pos_;
      if ((next >> 5) == 2 && (next & 0x1f) != 31 && read_argument(next & 0x1f, length) && length <= 16) {
        std::string digits;
        if (!definite_string(length, digits)) return std::nullopt;
        unsigned __int128 n = 0;
        for (char c : digits) n = (n << 8) | static_cast<std::uint8_t>(c);
        if (number == 2) return build_u128(n);
        if (n > static_cast<unsigned __int128>(~static_cast<unsigned __int128>(0) >> 1)) {
          return fail("integer too large");
        }
        return build_i128(-1 - static_cast<__int128>(n));
      }
      if (error) return std::nullopt;
      pos_ = saved;
    }
    return fail(enum_mismatch());
  }

  static double half_to_double(std::uint16_t half) {
    const int exponent = (half >> 10) & 0x1f;
    const int mantissa = half & 0x3ff;
    double value = 0;
    if (exponent == 0) {
      value = std::ldexp(mantissa, -24);
    } else if (exponent != 31) {
      value = std::ldexp(mantissa + 1024, exponent - 25);
    } else {
      value = mantissa == 0 ? HUGE_VAL : std::nan("");
    }
    return (half & 0x8000) != 0 ? -value : value;
  }

  std::optional<Value> simple(std::uint8_t info) {
    std::uint64_t bits = 0;
    switch (info) {
      case 20: return Value::from_bool(false);
      case 21: return Value::from_bool(true);
      case 22:
      case 23: return Value();
      case 25:
        if (!bytes_be(2, bits)) return std::nullopt;
        return Value::from_float(half_to_double(static_cast<std::uint16_t>(bits)));
      case 26: {
        if (!bytes_be(4, bits)) return std::nullopt;
        float single = 0;
        const auto word = static_cast<std::uint32_t>(bits);
        std::memcpy(&single, &word, sizeof single);
        return Value::from_float(static_cast<double>(single));
      }
      case 27: {
        if (!bytes_be(8, bits)) return std::nullopt;
        double number = 0;
        std::memcpy(&number, &bits, sizeof number);
        return Value::from_float(number);
      }
      case 31: return fail("unexpected break");
      case 24:
        if (!bytes_be(1, bits)) return std::nullopt;
        [[fallthrough]];
      default: return fail("invalid type: simple, expected known simple value");
    }
  }

  std::string_view data_;
  std::size_t pos_ = 0;
};

}  // namespace

utils::Expected<Value, LoadError> read_cbor(std::string_view data) {
  CborReader reader(data);
  std::optional<Value> value = reader.item(0);
  if (!value) {
    return utils::unexpected(
        LoadError::make(ErrorPosition::unknown(), kCborFailed, reader.error.value_or("invalid CBOR")));
  }
  return std::move(*value);
}

}  // namespace selvo::library::loading
