/*
 * Lets a direction travel as a dynamic script value. into_value hands out one of four shared
 * objects, and from_value recognises such an object by the address of its type record and reads
 * the direction back. The cast rests on from_value and reports the expected type when that finds
 * nothing.
 */
#include "selvo/library/layout/dir.hpp"

#include <array>
#include <memory>

namespace selvo::library {
namespace {

constexpr TypeRecord kDirectionRecord{"direction", "direction", "Direction"};

// Indexed by a direction's code, like the debug names below and the objects in into_value, so the
// order must follow the codes.
constexpr std::string_view kReprs[] = {"ltr", "rtl", "ttb", "btt"};
constexpr std::string_view kDebugs[] = {"LTR", "RTL", "TTB", "BTT"};

class DirObject final : public Bounds {
 public:
  explicit DirObject(Dir dir) : dir_(dir) {}

  Dir dir() const { return dir_; }

  const TypeRecord& type() const override { return kDirectionRecord; }
  std::string repr() const override { return std::string(dir_.repr()); }
  std::string debug() const override { return std::string(dir_.debug()); }
  void hash(utils::StableHasher& hasher) const override {
    hash_into(hasher, Type(kDirectionRecord));
    hash_into(hasher, dir_);
  }
  bool equals(const Bounds& other) const override {
    // The record is compared first because it is what makes the downcast valid.
    return &other.type() == &kDirectionRecord && static_cast<const DirObject&>(other).dir_ == dir_;
  }

 private:
  Dir dir_;
};

}  // namespace

std::string_view Dir::repr() const { return kReprs[code_]; }
std::string_view Dir::debug() const { return kDebugs[code_]; }

const TypeRecord& Dir::type_record() { return kDirectionRecord; }

Value Dir::into_value() const {
  // Built once on first use, even when several threads arrive together; later calls only share the
  // existing objects.
  static const auto kObjects = [] {
    std::array<std::shared_ptr<const Bounds>, 4> objects;
    for (std::uint8_t code = 0; code < objects.size(); ++code) {
      objects[code] = std::make_shared<const DirObject>(Dir(static_cast<Code>(code)));
    }
    return objects;
  }();
  return Value::from_dynamic(kObjects[code_]);
}

std::optional<Dir> Dir::from_value(const Value& value) {
  if (!value.is(Kind::Dyn)) return std::nullopt;
  const Bounds& object = value.as_dynamic();
  // Only DirObject reports this record, so the record identifies the class.
  if (&object.type() != &kDirectionRecord) return std::nullopt;
  return static_cast<const DirObject&>(object).dir();
}

CastInfo FromValue<Dir>::info() { return CastInfo::type(Dir::type()); }

utils::Expected<Dir, HintedString> FromValue<Dir>::cast(const Value& v) {
  if (auto dir = Dir::from_value(v)) return *dir;
  return utils::unexpected(info().error(v));
}

}  // namespace selvo::library
