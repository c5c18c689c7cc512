#include "pdf_import.hpp"

// The reader's smart pointers in their final form, without its warning.
#define POINTERHOLDER_TRANSITION 4
#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFMatrix.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <exception>
#include <functional>
#include <map>
#include <mutex>
#include <stdexcept>
#include <utility>
#include <vector>

namespace selvo::pdf::pdf_import {
namespace {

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

}  // namespace

Imported import_page(QPDF& reader, std::size_t page, const std::function<bool(ObjectId)>& known) {
  // The reader's documents are shared by every export and change when a
  // page is made a form: one import at a time.
  static std::mutex lock;
  const std::lock_guard guard(lock);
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
    QPDFObjectHandle form = helper.getFormXObjectForPage(true);
    // The placement that fits the form into the unit square, applied after
    // the form's own matrix (its rotation).
    const QPDFMatrix placement = helper.getMatrixForFormXObjectPlacement(
        form, QPDFObjectHandle::Rectangle(0, 0, 1, 1), false, true, true);
    QPDFMatrix own;
    QPDFObjectHandle matrix = form.getDict().getKey("/Matrix");
    if (matrix.isMatrix()) own = QPDFMatrix(matrix.getArrayAsMatrix());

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
    // The form's matrix: its own, then the placement.
    const double total[6] = {own.a * placement.a + own.b * placement.c,
                             own.a * placement.b + own.b * placement.d,
                             own.c * placement.a + own.d * placement.c,
                             own.c * placement.b + own.d * placement.d,
                             own.e * placement.a + own.f * placement.c + placement.e,
                             own.e * placement.b + own.f * placement.d + placement.f};
    Value entry;
    entry.kind = Value::Kind::Array;
    for (double v : total) {
      Value number;
      number.kind = Value::Kind::Real;
      number.real = v;
      entry.items.push_back(number);
    }
    Value& dict = out.objects[0].value;
    bool replaced = false;
    for (std::size_t i = 0; i < dict.keys.size(); ++i) {
      if (dict.keys[i] == "Matrix") {
        dict.items[i] = entry;
        replaced = true;
      }
    }
    if (!replaced) {
      dict.keys.push_back("Matrix");
      dict.items.push_back(entry);
    }
    out.status = Status::Ok;
  } catch (const std::exception&) {
    out.objects.clear();
    out.status = Status::Corrupt;
  }
  return out;
}

}  // namespace selvo::pdf::pdf_import
