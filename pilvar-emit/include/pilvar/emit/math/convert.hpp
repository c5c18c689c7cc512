#pragma once
// Turning a formula's LaTeX source into Selvo math markup that is safe to
// evaluate: screened, translated, renamed and checked, and remembered for
// the life of the process.

#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>

namespace pilvar::emit::math {

namespace latex {
class Translator;
}

// The result of converting one source. Only `Markup` is typeset; every
// other variant makes the writer show the formula as its source, so the
// reasons are kept for diagnosis and never shown to the user.
struct Conversion {
  // Math-mode markup without delimiters that passed the renames and check.
  struct Markup {
    std::string text;
    friend bool operator==(const Markup&, const Markup&) = default;
  };
  // The screen, the translator or the failure guard refused the source.
  struct Refused {
    std::string reason;
    friend bool operator==(const Refused&, const Refused&) = default;
  };
  // The translated text failed the check.
  struct Rejected {
    std::string reason;
    friend bool operator==(const Rejected&, const Rejected&) = default;
  };
  // A compile failed inside this formula.
  struct Failed {
    friend bool operator==(const Failed&, const Failed&) = default;
  };

  std::variant<Markup, Refused, Rejected, Failed> value;

  friend bool operator==(const Conversion&, const Conversion&) = default;
};

// Computes a conversion from scratch with `translator`.
Conversion convert_uncached(std::string_view source, const latex::Translator& translator);
// The same with the program's own translator.
Conversion convert_uncached(std::string_view source);

// A map from exact source text (byte for byte) to shared conversions,
// guarded by one mutex that is never held while translating. A map of
// `kLimit` or more entries is emptied before the next insertion.
class ConversionCache final {
 public:
  static constexpr std::size_t kLimit = 4096;

  explicit ConversionCache(const latex::Translator& translator) : translator_(translator) {}
  ConversionCache(const ConversionCache&) = delete;
  ConversionCache& operator=(const ConversionCache&) = delete;

  // The process-wide cache over the program's own translator.
  static ConversionCache& shared();

  std::shared_ptr<const Conversion> convert(std::string_view source);
  // Remembers that a compile failed inside the formula, replacing any entry.
  void mark_failed(std::string_view source);
  std::size_t size() const;

 private:
  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
  };

  void insert(std::string_view source, std::shared_ptr<const Conversion> entry);

  const latex::Translator& translator_;
  mutable std::mutex mutex_;
  std::unordered_map<std::string, std::shared_ptr<const Conversion>, Hash, std::equal_to<>> map_;
};

// The shared cache's conversion of `source`; thread-safe.
std::shared_ptr<const Conversion> convert(std::string_view source);
// Marks `source` failed in the shared cache.
void mark_failed(std::string_view source);

}  // namespace pilvar::emit::math
