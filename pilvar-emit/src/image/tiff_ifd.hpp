#pragma once
// Reading the image file directories of a TIFF structure: TIFF files
// themselves and the EXIF blocks that photos carry. Header fields only; no
// pixel data is touched.

#include <cstdint>
#include <optional>
#include <vector>

#include "bytes.hpp"

namespace pilvar::emit::image::detail {

enum TiffType : std::uint16_t {
  Byte = 1, Ascii = 2, Short = 3, Long = 4, Rational = 5, SByte = 6, Undefined = 7,
  SShort = 8, SLong = 9, SRational = 10, Float = 11, Double = 12,
};

struct TiffField {
  std::uint16_t tag = 0;
  std::uint16_t type = 0;
  std::uint32_t count = 0;
  Bytes value;  // count values of the type, inside the file
};

struct Ifd {
  std::vector<TiffField> fields;
  std::uint32_t next = 0;     // offset of the next directory, 0 at the end
  std::uint64_t next_at = 0;  // where that offset is stored

  // The first field with the tag.
  const TiffField* find(std::uint16_t tag) const;
};

class TiffReader final {
 public:
  // None unless the bytes start with a classic TIFF header ("II" 42 or
  // "MM" 42).
  static std::optional<TiffReader> open(Bytes bytes);

  std::uint32_t first_ifd() const { return first_; }
  bool big_endian() const { return big_; }

  // The directory at `offset`; none when its entry table does not fit.
  // Fields whose values lie outside the bytes are left out.
  std::optional<Ifd> read_ifd(std::uint32_t offset) const;

  // The offsets of every directory of the main chain, in order; stops at a
  // loop, a directory that does not fit, or `limit` directories.
  std::vector<std::uint32_t> chain(std::size_t limit) const;

  // The first value of a BYTE, SHORT or LONG field.
  std::optional<std::uint32_t> first_unsigned(const TiffField& field) const;
  // The first value of a RATIONAL field as numerator ÷ denominator.
  std::optional<double> first_rational(const TiffField& field) const;
  // The first value of any numeric field (rationals divided out).
  std::optional<double> first_number(const TiffField& field) const;
  // Value `i` of a BYTE, SHORT or LONG field.
  std::optional<std::uint32_t> unsigned_at(const TiffField& field, std::uint32_t i) const;

 private:
  TiffReader(Bytes bytes, bool big, std::uint32_t first)
      : bytes_(bytes), big_(big), first_(first) {}

  std::optional<std::uint16_t> u16(Bytes b, std::uint64_t at) const {
    return big_ ? be16(b, at) : le16(b, at);
  }
  std::optional<std::uint32_t> u32(Bytes b, std::uint64_t at) const {
    return big_ ? be32(b, at) : le32(b, at);
  }

  Bytes bytes_;
  bool big_;
  std::uint32_t first_;
};

// The bytes of the EXIF block (a TIFF structure) of a JPEG, PNG, WebP or
// TIFF file; none for any other file or when there is none.
std::optional<Bytes> find_exif(Bytes file);

}  // namespace pilvar::emit::image::detail
