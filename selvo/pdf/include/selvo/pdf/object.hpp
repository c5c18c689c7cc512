#pragma once
// The PDF object model of the writer: the values a file is made of, their
// serialization, and the limits a file of a given version must keep. A
// document is assembled as objects first and serialized at the end, so that
// checks can walk what will be written.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace selvo::pdf {

enum class PdfVersion : std::uint8_t { Pdf14, Pdf15, Pdf16, Pdf17, Pdf20 };

// "1.7", as written in the file's header.
std::string_view version_number(PdfVersion version);
// "PDF 1.7", as messages name it.
std::string version_name(PdfVersion version);

// An indirect object's number (generation always 0).
struct Ref {
  std::uint32_t id = 0;
  friend bool operator==(Ref, Ref) = default;
};

struct Name {
  std::string text;  // without the slash, unescaped
  friend bool operator==(const Name&, const Name&) = default;
};

// A byte string; `hex` only chooses the written form.
struct String {
  std::string bytes;
  bool hex = false;
  friend bool operator==(const String&, const String&) = default;
};

struct Object;
using Array = std::vector<Object>;
// Keys and values side by side, in writing order; keys are unique.
struct Dict {
  std::vector<std::string> keys;
  std::vector<Object> values;

  Dict& set(std::string key, Object value);
  const Object* get(std::string_view key) const;
  std::size_t size() const { return keys.size(); }
  bool empty() const { return keys.empty(); }
};

struct Object {
  using Variant = std::variant<std::monostate, bool, std::int64_t, double, Name, String, Array, Dict, Ref>;
  Variant v;

  // Defined out of line: the variant's copying, moving and destruction
  // then compile once instead of in every file that builds objects.
  Object();
  Object(bool b);             // NOLINT: a value is an object
  Object(int i);              // NOLINT
  Object(std::int64_t i);     // NOLINT
  Object(std::uint32_t i);    // NOLINT
  Object(double r);           // NOLINT
  Object(float r);            // NOLINT
  Object(Name n);             // NOLINT
  Object(String s);           // NOLINT
  Object(Array a);            // NOLINT
  Object(Dict d);             // NOLINT
  Object(Ref r);              // NOLINT
  Object(const Object& other);
  Object(Object&& other) noexcept;
  Object& operator=(const Object& other);
  Object& operator=(Object&& other) noexcept;
  ~Object();

  template <class T>
  const T* as() const {
    return std::get_if<T>(&v);
  }
};

inline Name name(std::string_view text) { return Name{std::string(text)}; }
// A literal string of bytes.
inline String literal(std::string_view bytes) { return String{std::string(bytes), false}; }
// A text string: plain when every byte is printable ASCII, else UTF-16BE with
// a byte order mark (the input is UTF-8).
String text_string(std::string_view utf8);
// UTF-8 as UTF-16BE code units (ill-formed input as U+FFFD).
void append_utf16be(std::string& out, std::string_view utf8);

// The limits a file keeps; which apply depends on the version.
enum class LimitKind : std::uint8_t { Number, Array, Dict, String, Name, Objects, Nesting, GraphicsDepth };

struct Limits {
  std::optional<double> max_real;            // magnitude of real numbers
  std::optional<std::size_t> max_array;      // elements
  std::optional<std::size_t> max_dict;       // entries
  std::optional<std::size_t> max_string;     // bytes
  std::size_t max_name = 127;                // bytes
  std::size_t max_objects = 8'388'607;       // indirect objects
  std::size_t max_nesting = 64;              // arrays and dictionaries within each other
  std::optional<std::size_t> max_graphics_depth;  // saved graphics states within each other

  static Limits of(PdfVersion version);
};

// Appends the written form of one object, checking it against the limits.
// The first limit crossed is kept in `violation`; the bytes are still
// written so that callers can finish and report once.
class ObjectWriter final {
 public:
  explicit ObjectWriter(const Limits& limits) : limits_(limits) {}

  const Limits& limits() const { return limits_; }

  void write(std::string& out, const Object& object);
  // A number in content streams and elsewhere outside objects.
  void write_real(std::string& out, double value);
  void write_int(std::string& out, std::int64_t value);
  // "id 0 R".
  void write_ref(std::string& out, Ref ref);
  void write_name(std::string& out, std::string_view name);
  void write_string(std::string& out, const String& string);

  // Content streams report their own crossings through these.
  void check_array(std::size_t size);
  void check_graphics_depth(std::size_t depth);
  void violate(LimitKind kind) {
    if (!violation) violation = kind;
  }

  std::optional<LimitKind> violation;

 private:
  void write_at(std::string& out, const Object& object, std::size_t depth);

  Limits limits_;
};

// The largest magnitude a number is written with. A reader holds integers
// in 32 bits and reads a whole number written without a point as one, so a
// larger one breaks the file where it stands (a coordinate or a width from
// a drawing far past any page). It is written as this, a point thousands
// of kilometres out, where a line towards the value's point still runs
// past the page, at a slightly other angle.
inline constexpr double kLargestWritten = 2'147'483'647.0;

// Shortest decimal form with at most five fractional digits, within
// `kLargestWritten`; non-finite values, which no caller passes on purpose,
// become 0.
void append_real(std::string& out, double value);
// The value `append_real` writes, in units of 1e-5, for the magnitudes
// that content places things at (below 1e6); none for others, and for the
// rare value whose rounding the shortcut cannot settle.
std::optional<std::int64_t> real_units(double value);
// What `append_real` writes for a value of so many units (below 1e11 in
// magnitude: 1e6).
void append_units(std::string& out, std::int64_t units);

}  // namespace selvo::pdf
