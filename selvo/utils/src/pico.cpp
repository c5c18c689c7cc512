/*
 * Issues 64-bit identifiers for texts at run time and turns identifiers back into text. The
 * identifier's value selects the source: characters packed into its own bits, a fixed exception
 * table, or a process-wide interner that numbers new texts consecutively. Interned identifiers
 * mean something only within the running process, and resolving one before it was issued faults.
 */
#include "selvo/utils/pico.hpp"

#include <deque>
#include <mutex>
#include <ostream>
#include <shared_mutex>
#include <unordered_map>
#include <vector>

#include "selvo/utils/fault.hpp"

namespace selvo::utils {

namespace {

constexpr std::string_view kAlphabet = "abcdefghijklmnopqrstuvwxyz-1234";
constexpr std::size_t kMaxMessage = 512;

class Interner final {
 public:
  std::uint64_t intern(std::string_view text) {
    // One exclusive lock spans lookup and insertion, so two threads cannot give the same text
    // different identifiers.
    std::unique_lock lock(mutex_);
    if (auto it = ids_.find(text); it != ids_.end()) return it->second;
    // Texts are never freed, so views of them stay valid for the process.
    const std::string& stored = storage_.emplace_back(text);
    std::uint64_t id = PicoStr::kFirstDynamic + texts_.size();
    texts_.push_back(stored);
    ids_.emplace(stored, id);
    return id;
  }

  std::string_view text(std::uint64_t id) const {
    std::shared_lock lock(mutex_);
    // An id below kFirstDynamic wraps to a huge unsigned index, so the single bounds check rejects
    // it too.
    std::uint64_t index = id - PicoStr::kFirstDynamic;
    if (index >= texts_.size()) fault("resolving a text identifier that was never issued");
    return texts_[index];
  }

 private:
  mutable std::shared_mutex mutex_;
  std::unordered_map<std::string_view, std::uint64_t> ids_;
  std::vector<std::string_view> texts_;
  // A deque keeps its strings in place as it grows; relocating short strings would leave the views
  // above dangling.
  std::deque<std::string> storage_;
};

Interner& interner() {
  static Interner* instance = new Interner;  // never freed: its texts outlive every user
  return *instance;
}

}  // namespace

std::uint64_t PicoStr::intern_dynamic(std::string_view text) { return interner().intern(text); }

void PicoStr::constant_failed(std::string_view text) { fault(constant_error(text)); }

std::string PicoStr::constant_error(std::string_view text) {
  std::string message = "failed to compile-time intern string \"";
  message += text;
  message += "\". ";
  message += text.size() > kMaxInline ? "the maximum auto-internible string length is 12"
                                      : "can only auto-intern the chars 'a'-'z', '1'-'4', and '-'";
  message += ". you can add an exception to selvo/utils/tools/pico_exceptions.txt to intern longer strings.";
  if (message.size() > kMaxMessage) message.resize(kMaxMessage);
  return message;
}

ResolvedPicoStr PicoStr::resolve() const {
  ResolvedPicoStr resolved;
  // Zero or a set top bit means inline text, five bits per character, first character lowest: 65
  // gives code 1, then 2, so "ab". Zero yields empty text.
  if (static_cast<std::int64_t>(bits_) <= 0) {
    std::uint64_t bits = bits_ & ((std::uint64_t{1} << 60) - 1);
    while (bits != 0 && resolved.size_ < kMaxInline) {
      std::uint64_t code = bits & 31;
      // Codes beyond the alphabet only come from forged identifiers.
      resolved.buffer_[resolved.size_++] = code >= 1 && code <= kAlphabet.size() ? kAlphabet[code - 1] : '?';
      bits >>= 5;
    }
    return resolved;
  }
  // Table identifiers start at 1, because zero was handled above.
  std::string_view text = bits_ <= kExceptionCount ? detail::kPicoExceptions[bits_ - 1]
                                                   : interner().text(bits_);
  resolved.external_ = text.data();
  resolved.size_ = text.size();
  return resolved;
}

std::ostream& operator<<(std::ostream& out, const ResolvedPicoStr& text) { return out << text.view(); }

}  // namespace selvo::utils
