/*
 * Keeps a byte buffer in a shared record whose storage is an owned vector, a shared string or a
 * span of outside memory, and reads all three through as_slice. Empty input creates no record, so
 * the methods must cope with a null record_. The record also caches a hash of the content, with 0
 * for not yet known: hash fills it, operator== uses it to reject unequal buffers early, and
 * add_assign clears it. Bytes are changed or moved out in place only when the record has a single
 * owner and holds a vector; otherwise a new vector is built.
 */
#include "selvo/library/foundations/bytes.hpp"

#include <cstring>

#include "selvo/syntax/lines.hpp"
#include "selvo/utils/memo.hpp"
#include "selvo/utils/message_result.hpp"
#include "selvo/utils/utf8.hpp"

namespace selvo::library {

// Returns nothing when all bytes are valid, otherwise the length of the valid start. The bytes of
// "ab" followed by 0xFF give Utf8Error{2}.
std::optional<Utf8Error> validate_utf8(std::span<const std::uint8_t> bytes) {
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  const std::size_t valid = utils::utf8::valid_prefix(text);
  if (valid == text.size()) return std::nullopt;
  return Utf8Error{valid};
}

Bytes::Bytes(std::vector<std::uint8_t> bytes) {
  if (!bytes.empty()) record_ = utils::make_arc<Record>(std::move(bytes));
}

Bytes::Bytes(utils::SharedString text) {
  if (!text.empty()) record_ = utils::make_arc<Record>(std::move(text));
}

Bytes Bytes::copy_from(std::span<const std::uint8_t> bytes) {
  // Leaves early because the data pointer of an empty span may be null, which memcpy does not
  // allow even for size 0.
  if (bytes.empty()) return Bytes();
  std::vector<std::uint8_t> out(bytes.size());
  std::memcpy(out.data(), bytes.data(), bytes.size());
  return Bytes(std::move(out));
}

// The record keeps only the span and copies no bytes, so the memory must outlive every buffer that
// shares the record.
Bytes Bytes::from_static(std::span<const std::uint8_t> bytes) {
  Bytes out;
  if (!bytes.empty()) out.record_ = utils::make_arc<Record>(bytes);
  return out;
}

// The result is a view into the record's storage. It ends with the record, and an add_assign that
// grows the vector can invalidate it too.
std::span<const std::uint8_t> Bytes::as_slice() const {
  if (!record_) return {};
  if (const auto* vec = std::get_if<std::vector<std::uint8_t>>(&record_->storage)) {
    return {vec->data(), vec->size()};
  }
  if (const auto* text = std::get_if<utils::SharedString>(&record_->storage)) {
    return {reinterpret_cast<const std::uint8_t*>(text->data()), text->size()};
  }
  return std::get<std::span<const std::uint8_t>>(record_->storage);
}

utils::Expected<utils::SharedString, Utf8Error> Bytes::to_str() const {
  if (record_) {
    // Text storage is returned without a UTF-8 check; only the other two kinds are validated
    // below.
    if (const auto* text = std::get_if<utils::SharedString>(&record_->storage)) return *text;
  }
  std::span<const std::uint8_t> bytes = as_slice();
  if (auto error = validate_utf8(bytes)) return utils::unexpected(*error);
  return utils::SharedString(
      std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

utils::Expected<std::shared_ptr<const syntax::Lines>, Utf8Error> Bytes::lines() const {
  using Result = utils::Expected<std::shared_ptr<const syntax::Lines>, Utf8Error>;
  // Allocated once and never freed, so no destructor runs at exit while something may still use
  // the cache. The cached type includes the error, so a failed conversion is a result like any
  // other.
  static auto& cache = *new utils::MemoCache<Result>;
  return cache.call(utils::memo_key(*this), [this]() -> Result {
    SELVO_TRY(auto text, to_str());
    return std::make_shared<const syntax::Lines>(text.str());
  });
}

std::vector<std::uint8_t> Bytes::into_vec() && {
  // Moving the vector out would empty it for other owners as well, so a shared record is copied
  // instead, as are text and span storage.
  if (record_ && record_.is_unique()) {
    if (std::holds_alternative<std::vector<std::uint8_t>>(record_->storage)) {
      std::vector<std::uint8_t> out =
          std::move(std::get<std::vector<std::uint8_t>>(record_.make_mut().storage));
      // The record may still hold the hash of the bytes just moved out, so it is dropped and this
      // buffer becomes a plain empty one.
      record_.reset();
      return out;
    }
  }
  std::span<const std::uint8_t> bytes = as_slice();
  return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

utils::Hash128 Bytes::hash() const {
  if (record_) {
    utils::Hash128 cached = record_->hash.load();
    // Content whose real hash is 0 would look uncached and simply be computed again each time.
    if (cached != 0) return cached;
  }
  std::span<const std::uint8_t> bytes = as_slice();
  utils::StableHasher hasher;
  // Only length and bytes enter the hash, not the kind of storage, so equal buffers hash alike
  // whether they hold a vector, text or a span.
  hasher.write_usize(bytes.size());
  hasher.write(bytes.data(), bytes.size());
  utils::Hash128 hash = hasher.finish128();
  if (record_) record_->hash.store(hash);
  return hash;
}

void Bytes::add_assign(const Bytes& other) {
  if (other.empty()) return;
  if (empty()) {
    // Shares the other record without copying bytes. A later append then sees two owners and
    // builds a new vector.
    record_ = other.record_;
    return;
  }
  if (record_.is_unique() && std::holds_alternative<std::vector<std::uint8_t>>(record_->storage)) {
    Record& record = record_.make_mut();  // unique: no copy
    // The cached hash belongs to the old bytes; if it stayed, hash would return it and operator==
    // could call equal buffers different.
    record.hash.store(0);
    auto& vec = std::get<std::vector<std::uint8_t>>(record.storage);
    std::span<const std::uint8_t> tail = other.as_slice();
    vec.insert(vec.end(), tail.begin(), tail.end());
    return;
  }
  // Shared records and those without a vector are left as they are, so other owners keep their old
  // content.
  std::span<const std::uint8_t> head = as_slice();
  std::span<const std::uint8_t> tail = other.as_slice();
  std::vector<std::uint8_t> joined;
  joined.reserve(head.size() + tail.size());
  joined.insert(joined.end(), head.begin(), head.end());
  joined.insert(joined.end(), tail.begin(), tail.end());
  *this = Bytes(std::move(joined));
}

namespace {

// A position resolved against a length: negative counts from the end.
std::optional<std::size_t> resolve(std::int64_t index, std::size_t len, bool inclusive_end) {
  // With length 5, index -2 becomes 3 and -6 is rejected. Index 5 is accepted only with
  // inclusive_end, as a slice may end behind the last byte but at cannot read there.
  std::int64_t n = static_cast<std::int64_t>(len);
  std::int64_t resolved = index;
  if (index < 0) {
    if (index < -n) return std::nullopt;
    resolved = n + index;
  }
  if (resolved > n || (!inclusive_end && resolved == n)) return std::nullopt;
  return static_cast<std::size_t>(resolved);
}

std::string out_of_bounds(std::int64_t index, std::size_t len) {
  return "byte index out of bounds (index: " + std::to_string(index) +
         ", len: " + std::to_string(len) + ")";
}

}  // namespace

std::optional<std::uint8_t> Bytes::at(std::int64_t index) const {
  std::span<const std::uint8_t> bytes = as_slice();
  std::optional<std::size_t> i = resolve(index, bytes.size(), false);
  if (!i) return std::nullopt;
  return bytes[*i];
}

std::string bytes_at_error(std::int64_t index, std::size_t len) {
  return out_of_bounds(index, len) + " and no default value was specified";
}

utils::MessageResult<Bytes> Bytes::slice(std::int64_t start,
                                                 std::optional<std::int64_t> end,
                                                 std::optional<std::int64_t> count) const {
  std::span<const std::uint8_t> bytes = as_slice();
  const std::size_t len = bytes.size();
  std::optional<std::size_t> from = resolve(start, len, true);
  if (!from) return utils::unexpected(out_of_bounds(start, len));
  std::int64_t end_pos;
  // An end takes precedence, and count is then ignored. With length 5, start -3 and count 2, from
  // is 2 and the end becomes 4, which gives the bytes at 2 and 3.
  if (end) {
    end_pos = *end;
  } else if (count) {
    // Saturates instead of wrapping; a sum beyond the length is out of bounds.
    std::int64_t sum;
    if (__builtin_add_overflow(static_cast<std::int64_t>(*from), *count, &sum)) {
      sum = *count < 0 ? INT64_MIN : INT64_MAX;
    }
    end_pos = sum;
  } else {
    end_pos = static_cast<std::int64_t>(len);
  }
  std::optional<std::size_t> to = resolve(end_pos, len, true);
  // The index reported is the computed end and not the count: length 5, start 3 and count 4 report
  // index 7.
  if (!to) return utils::unexpected(out_of_bounds(end_pos, len));
  // An end at or before the start gives an empty buffer and no error, as with start 3 and end 1.
  if (*to <= *from) return Bytes();
  return Bytes::copy_from(bytes.subspan(*from, *to - *from));
}

bool operator==(const Bytes& a, const Bytes& b) {
  if (a.same_buffer(b)) return true;
  std::span<const std::uint8_t> x = a.as_slice();
  std::span<const std::uint8_t> y = b.as_slice();
  if (x.size() != y.size()) return false;
  if (a.record_ && b.record_) {
    utils::Hash128 ha = a.record_->hash.load();
    utils::Hash128 hb = b.record_->hash.load();
    // Hashes are compared only if both are already cached, and none is computed for this.
    // Different hashes prove different bytes, but equal ones do not prove equality, so memcmp
    // still decides.
    if (ha != 0 && hb != 0 && ha != hb) return false;
  }
  return x.empty() || std::memcmp(x.data(), y.data(), x.size()) == 0;
}

// Shows only the size and not the content, so different buffers of 3 bytes all read "bytes(3)".
std::string repr(const Bytes& bytes) { return "bytes(" + std::to_string(bytes.size()) + ")"; }

}  // namespace selvo::library
