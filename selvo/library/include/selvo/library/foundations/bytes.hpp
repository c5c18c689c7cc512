#pragma once
// The byte-buffer value: immutable bytes behind a shared handle, with the
// stable hash of their contents computed on first demand and kept. Copying
// a handle never copies the bytes.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "selvo/utils/arc.hpp"
#include "selvo/utils/expected.hpp"
#include "selvo/utils/hash.hpp"
#include "selvo/utils/message_result.hpp"
#include "selvo/utils/shared_string.hpp"

namespace selvo::syntax {
class Lines;
}

namespace selvo::library {

// Bytes that are not valid UTF-8: the offset of the first invalid sequence.
struct Utf8Error {
  std::size_t valid_up_to = 0;
  friend bool operator==(const Utf8Error&, const Utf8Error&) = default;
};

// The offset of the first invalid UTF-8 sequence, if any.
std::optional<Utf8Error> validate_utf8(std::span<const std::uint8_t> bytes);

class Bytes final {
 public:
  // Empty bytes; allocates nothing.
  Bytes() = default;
  explicit Bytes(std::vector<std::uint8_t> bytes);
  // Shares the string's storage: its UTF-8 encoding, not copied.
  explicit Bytes(utils::SharedString text);
  static Bytes copy_from(std::span<const std::uint8_t> bytes);
  // Refers to bytes that live as long as the process (data built into the
  // executable) without copying or owning them.
  static Bytes from_static(std::span<const std::uint8_t> bytes);

  std::span<const std::uint8_t> as_slice() const;
  std::size_t size() const { return as_slice().size(); }
  bool empty() const { return size() == 0; }

  // The text of the bytes: the string itself when they were made from one,
  // else a validated copy.
  utils::Expected<utils::SharedString, Utf8Error> to_str() const;
  // The line table of the bytes read as UTF-8 text. Memoised by the bytes'
  // hash, so every request for equal contents shares one table until the
  // memo evicts it.
  utils::Expected<std::shared_ptr<const syntax::Lines>, Utf8Error> lines() const;
  // The bytes as an owned vector, taken without copying when this handle is
  // the only one on an owned vector.
  std::vector<std::uint8_t> into_vec() &&;

  // The stable hash of the byte count (8 bytes) followed by the bytes.
  utils::Hash128 hash() const;

  // Appends in place when this handle is the only one on an owned vector;
  // otherwise builds a new buffer, leaving other handles untouched.
  void add_assign(const Bytes& other);
  friend Bytes add(Bytes left, const Bytes& right) {
    left.add_assign(right);
    return left;
  }

  // The byte at an index (negative counts from the end); none when the
  // index is out of bounds.
  std::optional<std::uint8_t> at(std::int64_t index) const;
  // The bytes from `start` (inclusive) to `end` (exclusive), both counting
  // from the end when negative; without `end`, `count` bytes from the start
  // or the rest. Fails with "byte index out of bounds (index: {}, len: {})".
  utils::MessageResult<Bytes> slice(std::int64_t start, std::optional<std::int64_t> end,
                                            std::optional<std::int64_t> count) const;

  bool same_buffer(const Bytes& other) const { return same(record_, other.record_); }

  // Byte for byte. Two different cached hashes prove inequality early; equal
  // hashes are never taken as proof of equality.
  friend bool operator==(const Bytes& a, const Bytes& b);

  friend void hash_into(utils::StableHasher& hasher, const Bytes& bytes) {
    utils::Hash128 hash = bytes.hash();
    hasher.write(&hash, sizeof hash);
  }

 private:
  struct Record {
    explicit Record(std::vector<std::uint8_t> bytes)
        : storage(std::in_place_index<0>, std::move(bytes)) {}
    explicit Record(utils::SharedString text) : storage(std::in_place_index<1>, std::move(text)) {}
    explicit Record(std::span<const std::uint8_t> bytes) : storage(std::in_place_index<2>, bytes) {}
    Record(const Record& other) : hash(other.hash.load()), storage(other.storage) {}

    // Zero until computed.
    mutable utils::HashCell hash;
    std::variant<std::vector<std::uint8_t>, utils::SharedString, std::span<const std::uint8_t>>
        storage;
  };

  utils::Arc<Record> record_;  // empty for empty bytes
};

// "bytes(" with the byte count and ")".
std::string repr(const Bytes& bytes);

// The message of `at` without a default for an index as the document gave it.
std::string bytes_at_error(std::int64_t index, std::size_t len);

}  // namespace selvo::library
