/*
 * Writes big-endian fields into byte buffers and assembles them into font tables and whole font
 * files. Free functions each return the bytes of one table, FontBuilder keeps such tables by tag,
 * and its build() lays out a directory followed by the padded tables. Offsets are computed from
 * the sizes of the parts, so the order in which parts are written must match the order in which
 * they were measured. Checksums are left at zero.
 */
#pragma once
// Builds small OpenType files in memory, table by table, so that each test
// states exactly the bytes it reads.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace selvo::library::testing {

// An append-only byte buffer whose writers return the buffer itself, so that a table reads as one
// chain of fields. Only put16 changes bytes already written.
class Buf final {
 public:
  Buf& u8(std::uint8_t v) { bytes_.push_back(v); return *this; }
  // High byte first, as OpenType stores numbers: 0x1234 becomes 12 34. The wider writers are built
  // on this one and inherit its order.
  Buf& u16(std::uint16_t v) { return u8(static_cast<std::uint8_t>(v >> 8)).u8(static_cast<std::uint8_t>(v)); }
  Buf& i16(std::int16_t v) { return u16(static_cast<std::uint16_t>(v)); }
  Buf& u32(std::uint32_t v) { return u16(static_cast<std::uint16_t>(v >> 16)).u16(static_cast<std::uint16_t>(v)); }
  // A 16.16 fixed-point number, cut toward zero: 1.5 becomes 0x00018000. Going through the signed
  // type keeps negative values right, so -0.5 becomes 0xFFFF8000.
  Buf& fixed(double v) { return u32(static_cast<std::uint32_t>(static_cast<std::int32_t>(v * 65536))); }
  Buf& tag(std::string_view t) { for (char c : t) u8(static_cast<std::uint8_t>(c)); return *this; }
  Buf& bytes(const std::vector<std::uint8_t>& b) { bytes_.insert(bytes_.end(), b.begin(), b.end()); return *this; }
  Buf& zeros(std::size_t n) { bytes_.resize(bytes_.size() + n); return *this; }
  // Overwrites a 16-bit field at a byte offset.
  Buf& put16(std::size_t at, std::uint16_t v) {
    // Both bytes must exist already; the buffer isn't grown and the offset isn't checked.
    bytes_[at] = static_cast<std::uint8_t>(v >> 8);
    bytes_[at + 1] = static_cast<std::uint8_t>(v);
    return *this;
  }
  std::size_t size() const { return bytes_.size(); }
  const std::vector<std::uint8_t>& data() const { return bytes_; }

 private:
  std::vector<std::uint8_t> bytes_;
};

// A `name` table from (platform, encoding, name id, raw bytes) records.
struct NameRecord {
  std::uint16_t platform;
  std::uint16_t encoding;
  std::uint16_t id;
  std::vector<std::uint8_t> bytes;
};

// Writes each UTF-16 unit high byte first. A character outside the basic plane already comes as
// two surrogate units, so it needs no case of its own.
inline std::vector<std::uint8_t> utf16be(std::u16string_view text) {
  std::vector<std::uint8_t> out;
  for (char16_t c : text) {
    out.push_back(static_cast<std::uint8_t>(c >> 8));
    out.push_back(static_cast<std::uint8_t>(c));
  }
  return out;
}

// Platform 3 with encoding 1 is Windows Unicode, whose strings are UTF-16 in big-endian order.
inline NameRecord win_name(std::uint16_t id, std::u16string_view text) {
  return {3, 1, id, utf16be(text)};
}

inline std::vector<std::uint8_t> name_table(const std::vector<NameRecord>& records) {
  Buf table;
  // Version, record count, then where the string storage begins: 6 header bytes and 12 for each
  // record, so 18 for one record.
  table.u16(0).u16(static_cast<std::uint16_t>(records.size()))
      .u16(static_cast<std::uint16_t>(6 + 12 * records.size()));
  Buf storage;
  for (const NameRecord& r : records) {
    // The zero is the language id. The string's offset counts from the start of the storage, so it
    // is read before the string is appended: the first record has offset 0.
    table.u16(r.platform).u16(r.encoding).u16(0).u16(r.id)
        .u16(static_cast<std::uint16_t>(r.bytes.size())).u16(static_cast<std::uint16_t>(storage.size()));
    storage.bytes(r.bytes);
  }
  return table.bytes(storage.data()).data();
}

// A `cmap` table with the given (platform, encoding, subtable) records.
struct CmapRecord {
  std::uint16_t platform;
  std::uint16_t encoding;
  std::vector<std::uint8_t> subtable;
};

inline std::vector<std::uint8_t> cmap_table(const std::vector<CmapRecord>& records) {
  Buf table;
  table.u16(0).u16(static_cast<std::uint16_t>(records.size()));
  // Unlike the name table's string offsets, these count from the start of the table. With two
  // records the first subtable begins at 4 + 16 = 20.
  std::uint32_t offset = static_cast<std::uint32_t>(4 + 8 * records.size());
  for (const CmapRecord& r : records) {
    table.u16(r.platform).u16(r.encoding).u32(offset);
    offset += static_cast<std::uint32_t>(r.subtable.size());
  }
  // Same order as the loop above, or the offsets would point at the wrong subtables.
  for (const CmapRecord& r : records) table.bytes(r.subtable);
  return table.data();
}

// An `OS/2` table of `length` bytes with the given 16-bit fields.
inline std::vector<std::uint8_t> os2_table(std::size_t length,
                                           const std::map<std::size_t, std::uint16_t>& fields) {
  Buf table;
  // Fields are written into at least 100 bytes and the table is cut afterwards, so a short table
  // may be given a field beyond its end: with length 78, a field at 86 is written and then
  // dropped.
  table.zeros(std::max<std::size_t>(length, 100));
  for (auto [at, value] : fields) table.put16(at, value);
  std::vector<std::uint8_t> out = table.data();
  out.resize(length);
  return out;
}

inline std::vector<std::uint8_t> head_table(std::uint16_t units_per_em) {
  Buf table;
  table.zeros(54);
  // Byte 18 of the 54-byte header is unitsPerEm; the other fields stay zero.
  table.put16(18, units_per_em);
  return table.data();
}

class FontBuilder final {
 public:
  FontBuilder& table(std::string_view tag, std::vector<std::uint8_t> bytes) {
    // A tag given twice keeps the later bytes. It must be four characters long, since build()
    // writes it unpadded into a 16-byte directory entry.
    tables_[std::string(tag)] = std::move(bytes);
    return *this;
  }
  // A face with a family name, the usual header and nothing else.
  static FontBuilder named(std::u16string_view family) {
    FontBuilder b;
    b.table("name", name_table({win_name(1, family)}));
    b.table("head", head_table(1000));
    return b;
  }

  std::vector<std::uint8_t> build() const {
    Buf file;
    const auto count = static_cast<std::uint16_t>(tables_.size());
    file.u32(0x00010000).u16(count).u16(0).u16(0).u16(0);
    // Tables begin after the 12-byte header and the directory. For the two tables of named(), head
    // starts at 12 + 32 = 44.
    std::uint32_t offset = 12 + 16 * count;
    for (const auto& [tag, bytes] : tables_) {
      file.tag(tag).u32(0).u32(offset).u32(static_cast<std::uint32_t>(bytes.size()));
      // The directory states the true length, but the next table starts at a multiple of four:
      // after a 54-byte head at 44 comes name at 44 + 56 = 100.
      offset += static_cast<std::uint32_t>((bytes.size() + 3) & ~std::size_t{3});
    }
    for (const auto& [tag, bytes] : tables_) {
      file.bytes(bytes);
      // Adds the same padding that the offsets above counted, 2 zeros for 54 bytes and none for a
      // multiple of four.
      file.zeros(((bytes.size() + 3) & ~std::size_t{3}) - bytes.size());
    }
    return file.data();
  }

 private:
  std::map<std::string, std::vector<std::uint8_t>> tables_;  // sorted by tag, as files are
};

}  // namespace selvo::library::testing
