#pragma once
// Interned strings: a 64-bit identifier for a short name, compared and hashed
// as a number. Three forms:
//   - inline (bit 63 set): up to 12 characters of a-z, "-", 1-4 packed into
//     5-bit codes, the first character lowest; no table at all;
//   - exception (1 to 65): an entry of a fixed table of names known when the
//     engine is built that do not fit inline;
//   - dynamic (66 and up): an entry of the process-wide interner, whose texts
//     are never freed.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>

#include "selvo/utils/hash.hpp"
#include "selvo/utils/pico_exceptions.hpp"

namespace selvo::utils {

// The text of an identifier: inline characters held here, or a view of a
// text that lives for the process.
class ResolvedPicoStr final {
 public:
  std::string_view view() const { return {external_ ? external_ : buffer_, size_}; }
  operator std::string_view() const { return view(); }  // NOLINT: implicit by design
  std::string_view operator*() const { return view(); }
  std::size_t size() const { return size_; }
  const char* data() const { return view().data(); }

  friend bool operator==(const ResolvedPicoStr& a, std::string_view b) { return a.view() == b; }

 private:
  friend class PicoStr;
  char buffer_[12] = {};
  std::size_t size_ = 0;
  const char* external_ = nullptr;  // set for texts that live for the process
};

// Writes the text; the stream's width and alignment apply.
std::ostream& operator<<(std::ostream& out, const ResolvedPicoStr& text);

class PicoStr final {
 public:
  static constexpr std::uint64_t kInlineBit = std::uint64_t{1} << 63;
  static constexpr std::size_t kMaxInline = 12;
  static constexpr std::size_t kExceptionCount = detail::kPicoExceptions.size();
  static constexpr std::uint64_t kFirstDynamic = kExceptionCount + 1;

  // The empty text.
  constexpr PicoStr() = default;

  // The identifier of any text; equal texts give equal identifiers.
  static PicoStr intern(std::string_view text) {
    if (auto known = try_constant(text)) return *known;
    return PicoStr(intern_dynamic(text));
  }

  // The identifier of a text known when the engine is built: inline or in
  // the exception table. Anything else fails to compile when evaluated as a
  // constant, and is an internal fault at run time.
  static constexpr PicoStr constant(std::string_view text) {
    if (auto known = try_constant(text)) return *known;
    constant_failed(text);
  }

  // Inline and exception forms only; never touches the interner.
  static constexpr std::optional<PicoStr> try_constant(std::string_view text) {
    if (auto bits = encode_inline(text)) return PicoStr(*bits);
    std::size_t low = 0;
    std::size_t high = kExceptionCount;
    while (low < high) {
      std::size_t mid = low + (high - low) / 2;
      std::string_view entry = detail::kPicoExceptions[mid];
      if (entry == text) return PicoStr(mid + 1);
      if (entry < text) {
        low = mid + 1;
      } else {
        high = mid;
      }
    }
    return std::nullopt;
  }

  // Why `constant` rejects a text (at most 512 bytes).
  static std::string constant_error(std::string_view text);

  ResolvedPicoStr resolve() const;

  constexpr std::uint64_t raw() const { return bits_; }

  friend constexpr bool operator==(PicoStr, PicoStr) = default;
  friend constexpr auto operator<=>(PicoStr, PicoStr) = default;
  // Interned texts hash by their text: their numbers follow the order in
  // which the process first met them, and hashes identify content across
  // runs and documents (locations, exported ids).
  friend void hash_into(StableHasher& hasher, PicoStr id) {
    hash_into(hasher, id.is_dynamic() ? kFirstDynamic : id.bits_);
    if (id.is_dynamic()) hash_into(hasher, id.resolve().view());
  }

  // Whether the identifier is the process's own number for the text.
  constexpr bool is_dynamic() const { return (bits_ & kInlineBit) == 0 && bits_ >= kFirstDynamic; }

 private:
  constexpr explicit PicoStr(std::uint64_t bits) : bits_(bits) {}

  static constexpr std::uint64_t code_of(char c) {
    if (c >= 'a' && c <= 'z') return static_cast<std::uint64_t>(c - 'a' + 1);
    if (c == '-') return 27;
    if (c >= '1' && c <= '4') return static_cast<std::uint64_t>(c - '1' + 28);
    return 0;
  }

  static constexpr std::optional<std::uint64_t> encode_inline(std::string_view text) {
    if (text.size() > kMaxInline) return std::nullopt;
    std::uint64_t bits = 0;
    for (std::size_t i = text.size(); i-- > 0;) {
      std::uint64_t code = code_of(text[i]);
      if (code == 0) return std::nullopt;
      bits = (bits << 5) | code;
    }
    return bits | kInlineBit;
  }

  static std::uint64_t intern_dynamic(std::string_view text);
  [[noreturn]] static void constant_failed(std::string_view text);

  std::uint64_t bits_ = kInlineBit;
};

}  // namespace selvo::utils

template <>
struct std::hash<selvo::utils::PicoStr> {
  std::size_t operator()(selvo::utils::PicoStr id) const noexcept { return id.raw(); }
};
