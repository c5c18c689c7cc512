#include "pdf_import.hpp"

// The reader's smart pointers in their final form, without its warning.
#define POINTERHOLDER_TRANSITION 4
#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFMatrix.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <algorithm>
#include <cmath>
#include <exception>
#include <functional>
#include <initializer_list>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace selvo::pdf::pdf_import {
namespace {

// The reader's documents are shared by every export and change when a page
// is made a form: one reading at a time.
std::mutex& import_lock() {
  static std::mutex& lock = *new std::mutex;
  return lock;
}

// Objects of other files can nest without end when damaged; deeper ones
// count as a damaged file.
constexpr int kMaxDepth = 256;

struct Copier {
  std::vector<Object>& objects;
  const std::function<bool(ObjectId)>& known;
  std::map<QPDFObjGen, std::size_t> indices;
  std::vector<QPDFObjectHandle> pending;

  std::size_t index_of(QPDFObjectHandle handle) {
    const QPDFObjGen id = handle.getObjGen();
    auto found = indices.find(id);
    if (found != indices.end()) return found->second;
    const std::size_t index = objects.size();
    objects.emplace_back();
    objects.back().id = {id.getObj(), id.getGen()};
    indices.emplace(id, index);
    if (known(objects.back().id)) {
      objects.back().known = true;
    } else {
      pending.push_back(handle);
    }
    return index;
  }

  Value copy(QPDFObjectHandle handle, int depth, bool top) {
    if (depth > kMaxDepth) throw std::runtime_error("objects nested too deeply");
    Value out;
    if (!top && handle.isIndirect()) {
      out.kind = Value::Kind::Ref;
      out.ref = index_of(handle);
      return out;
    }
    if (handle.isBool()) {
      out.kind = Value::Kind::Bool;
      out.boolean = handle.getBoolValue();
    } else if (handle.isInteger()) {
      out.kind = Value::Kind::Int;
      out.integer = handle.getIntValue();
    } else if (handle.isReal()) {
      out.kind = Value::Kind::Real;
      out.real = handle.getNumericValue();
    } else if (handle.isName()) {
      out.kind = Value::Kind::Name;
      out.text = handle.getName().substr(1);
    } else if (handle.isString()) {
      out.kind = Value::Kind::String;
      out.text = handle.getStringValue();
    } else if (handle.isArray()) {
      out.kind = Value::Kind::Array;
      for (auto& item : handle.aitems()) out.items.push_back(copy(item, depth + 1, false));
    } else if (handle.isDictionary() || handle.isStream()) {
      out.kind = Value::Kind::Dict;
      QPDFObjectHandle dict = handle.isStream() ? handle.getDict() : handle;
      for (auto& [key, item] : dict.ditems()) {
        // The writer gives every stream its own length; a link up to the
        // page tree would copy the whole file.
        if (handle.isStream() && key == "/Length") continue;
        // A stream whose data lives in another file: a reader that follows
        // it would read that file on the reader's machine. The data copied
        // is the stream's own.
        if (handle.isStream() && (key == "/F" || key == "/FFilter" || key == "/FDecodeParms")) continue;
        if (key == "/Parent") continue;
        if (item.isNull()) continue;
        out.keys.push_back(key.substr(1));
        out.items.push_back(copy(item, depth + 1, false));
      }
    }
    return out;
  }

  void fill(std::size_t index, QPDFObjectHandle handle) {
    Object object;
    object.id = objects[index].id;
    object.value = copy(handle, 0, true);
    if (handle.isStream()) {
      object.stream = true;
      const std::shared_ptr<Buffer> data = handle.getRawStreamData();
      object.data.assign(reinterpret_cast<const char*>(data->getBuffer()), data->getSize());
    }
    objects[index] = std::move(object);
  }
};

// An array of reals.
Value numbers(std::initializer_list<double> values) {
  Value out;
  out.kind = Value::Kind::Array;
  for (double v : values) {
    Value number;
    number.kind = Value::Kind::Real;
    number.real = v;
    out.items.push_back(number);
  }
  return out;
}

void set_entry(Value& dict, const std::string& key, const Value& value) {
  for (std::size_t i = 0; i < dict.keys.size(); ++i) {
    if (dict.keys[i] == key) {
      dict.items[i] = value;
      return;
    }
  }
  dict.keys.push_back(key);
  dict.items.push_back(value);
}

// A box with its corners ordered; none when it is not four numbers.
bool ordered_box(QPDFObjectHandle box, QPDFObjectHandle::Rectangle& out) {
  if (!box.isRectangle()) return false;
  const QPDFObjectHandle::Rectangle r = box.getArrayAsRectangle();
  out = QPDFObjectHandle::Rectangle(std::min(r.llx, r.urx), std::min(r.lly, r.ury), std::max(r.llx, r.urx),
                                    std::max(r.lly, r.ury));
  return true;
}

// The part of the media box inside the crop box (the crop box defaults to
// the media box); empty when the page has no media box.
QPDFObjectHandle::Rectangle visible_box(QPDFPageObjectHelper& page) {
  QPDFObjectHandle::Rectangle media(0, 0, 0, 0);
  if (!ordered_box(page.getMediaBox(), media)) return media;
  QPDFObjectHandle::Rectangle crop = media;
  if (!ordered_box(page.getCropBox(), crop)) crop = media;
  return QPDFObjectHandle::Rectangle(std::max(media.llx, crop.llx), std::max(media.lly, crop.lly),
                                     std::min(media.urx, crop.urx), std::min(media.ury, crop.ury));
}

// Where a page's form puts what it shows.
struct Placement {
  // The part of the media box inside the crop box, as the page's size was
  // measured; a unit box when that is empty.
  QPDFObjectHandle::Rectangle shown;
  bool sized = false;
  // The page's rotation and scaling, then the shift that brings the lower
  // left corner of the turned box to the origin.
  QPDFMatrix matrix;
  double width = 1;
  double height = 1;
};

Placement placement_of(QPDFPageObjectHelper& page) {
  Placement out;
  out.shown = visible_box(page);
  out.sized = out.shown.urx > out.shown.llx && out.shown.ury > out.shown.lly;
  if (!out.sized) out.shown = QPDFObjectHandle::Rectangle(0, 0, 1, 1);
  const QPDFMatrix own(page.getMatrixForTransformations());
  const QPDFObjectHandle::Rectangle turned = own.transformRectangle(out.shown);
  const double width = turned.urx - turned.llx;
  const double height = turned.ury - turned.lly;
  if (width > 0 && height > 0 && std::isfinite(width) && std::isfinite(height)) {
    out.width = width;
    out.height = height;
  }
  out.matrix = QPDFMatrix(1, 0, 0, 1, -turned.llx, -turned.lly);
  out.matrix.concat(own);
  return out;
}

}  // namespace

std::optional<Extent> page_extent(QPDF& reader, std::size_t page) {
  const std::lock_guard guard(import_lock());
  try {
    if (reader.isEncrypted()) return std::nullopt;
    // The reader's own list, not a copy: asked once for every placed page,
    // a copy of a long file's list each time would cost its square.
    const std::vector<QPDFObjectHandle>& pages = reader.getAllPages();
    if (page >= pages.size()) return std::nullopt;
    QPDFPageObjectHelper helper(pages[page]);
    const Placement placement = placement_of(helper);
    return Extent{placement.width, placement.height};
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

Imported import_page(QPDF& reader, std::size_t page, const std::function<bool(ObjectId)>& known) {
  const std::lock_guard guard(import_lock());
  Imported out;
  try {
    if (reader.isEncrypted()) {
      out.status = Status::Encrypted;
      return out;
    }
    out.version = reader.getPDFVersion();
    // The reader's own list of the pages, made once per document: a list of
    // helpers made afresh for every page imported cost the square of the
    // page count (a PDF of 10,000 pages added whole).
    const std::vector<QPDFObjectHandle>& pages = reader.getAllPages();
    if (page >= pages.size()) {
      out.status = Status::PageOutOfRange;
      return out;
    }
    QPDFPageObjectHelper helper(pages[page]);
    QPDFObjectHandle form = helper.getFormXObjectForPage(false);
    const Placement placement = placement_of(helper);

    Copier copier{out.objects, known, {}, {}};
    out.objects.emplace_back();
    out.objects.back().id = {form.getObjGen().getObj(), form.getObjGen().getGen()};
    copier.indices.emplace(form.getObjGen(), 0);
    copier.fill(0, form);
    while (!copier.pending.empty()) {
      QPDFObjectHandle next = copier.pending.back();
      copier.pending.pop_back();
      copier.fill(copier.indices.at(next.getObjGen()), next);
    }
    Value& dict = out.objects[0].value;
    const QPDFMatrix& m = placement.matrix;
    set_entry(dict, "Matrix", numbers({m.a, m.b, m.c, m.d, m.e, m.f}));
    if (placement.sized) {
      const QPDFObjectHandle::Rectangle& box = placement.shown;
      set_entry(dict, "BBox", numbers({box.llx, box.lly, box.urx, box.ury}));
    }
    out.status = Status::Ok;
  } catch (const std::exception&) {
    out.objects.clear();
    out.status = Status::Corrupt;
  }
  return out;
}

}  // namespace selvo::pdf::pdf_import
