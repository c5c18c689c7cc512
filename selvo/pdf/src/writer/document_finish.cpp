#include "selvo/pdf/document.hpp"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/task_arena.h>
#include <oneapi/tbb/task_group.h>

#include "selvo/utils/fault.hpp"
#include "selvo/utils/hash.hpp"
#include "util/tasks.hpp"
#include "writer/font.hpp"
#include "writer/structure.hpp"
#include "writer/xmp.hpp"

namespace selvo::pdf {

namespace {

std::string two_digits(unsigned value) {
  char buffer[8];
  std::snprintf(buffer, sizeof buffer, "%02u", value % 100);
  return buffer;
}

std::string hex_bytes(utils::Hash128 hash) {
  std::string out;
  for (int i = 15; i >= 0; --i) out += static_cast<char>(static_cast<std::uint8_t>(hash >> (8 * i)));
  return out;
}

}  // namespace

namespace {

// Objects packed into one object stream: enough to compress well, few
// enough that a reader unpacks little to reach one.
constexpr std::uint32_t kObjectsPerStream = 200;

// The violation of the standards' limits that a crossed limit of the
// format is; none for nesting, which only the format limits.
std::optional<ViolationKind> limit_violation(LimitKind kind) {
  switch (kind) {
    case LimitKind::String: return ViolationKind::StringTooLong;
    case LimitKind::Name: return ViolationKind::NameTooLong;
    case LimitKind::Array: return ViolationKind::ArrayTooLong;
    case LimitKind::Dict: return ViolationKind::DictTooLarge;
    case LimitKind::Number: return ViolationKind::NumberTooLarge;
    case LimitKind::Objects: return ViolationKind::TooManyObjects;
    case LimitKind::GraphicsDepth: return ViolationKind::NestingTooDeep;
    case LimitKind::Nesting: return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace

std::string pdf_date_string(const PdfDate& date) {
  char year[8];
  std::snprintf(year, sizeof year, "%04u", static_cast<unsigned>(date.year));
  std::string out = "D:" + std::string(year) + two_digits(date.month) + two_digits(date.day);
  if (date.time) {
    out += two_digits(date.time->hour) + two_digits(date.time->minute) + two_digits(date.time->second);
  }
  // The fields of a date are positional: an offset follows only a time.
  if (date.time && date.utc_offset) {
    if (date.utc_offset->hours == 0 && date.utc_offset->minutes == 0) {
      out += "Z";
    } else {
      out += date.utc_offset->hours < 0 ? "-" : "+";
      out += two_digits(static_cast<unsigned>(std::abs(date.utc_offset->hours))) + "'" +
             two_digits(date.utc_offset->minutes) + "'";
    }
  }
  return out;
}

std::string xmp_date_string(const PdfDate& date) {
  char year[8];
  std::snprintf(year, sizeof year, "%04u", static_cast<unsigned>(date.year));
  std::string out = std::string(year) + "-" + two_digits(date.month) + "-" + two_digits(date.day);
  if (date.time) {
    out += "T" + two_digits(date.time->hour) + ":" + two_digits(date.time->minute) + ":" +
           two_digits(date.time->second);
    if (date.utc_offset) {
      if (date.utc_offset->hours == 0 && date.utc_offset->minutes == 0) {
        out += "Z";
      } else {
        out += date.utc_offset->hours < 0 ? "-" : "+";
        out += two_digits(static_cast<unsigned>(std::abs(date.utc_offset->hours))) + ":" +
               two_digits(date.utc_offset->minutes);
      }
    }
  }
  return out;
}

utils::Expected<std::vector<std::uint8_t>, WriterError> Document::finish() && {
  if (open_) utils::fault("the document was finished with an open page");
  // The pages' contents are hashed for the document id on the pool while
  // the rest is prepared; the task only reads them. Compressed, they are
  // hashed as they are compressed, which may still go on on the pool while
  // what needs no page content is prepared here.
  utils::Hash128 content_hash = 0;
  tbb::task_group hashing;
  const WaitOnExit hash_wait{hashing};
  const auto settle_and_hash = [&] {
    settle_page_contents();
    hashing.run([this, &content_hash] { content_hash = this->content_hash(); });
  };
  if (!settings_.compress) settle_and_hash();
  tbb::task_group dropping;
  const WaitOnExit drop_wait{dropping};
  validate_document();
  // Violations in the order of their kinds, each kind in the order found.
  std::stable_sort(violations_.begin(), violations_.end(),
                   [](const Violation& a, const Violation& b) { return a.kind < b.kind; });
  if (!violations_.empty()) return utils::unexpected(WriterError{Violations{std::move(violations_)}});

  // Numbers: catalog, page tree, info, metadata, the objects numbered
  // while drawing (fonts drawn with, images, patterns, forms), then each
  // page and its content.
  std::vector<std::pair<Ref, Ref>> page_refs;
  for (std::size_t i = 0; i < pages_.size(); ++i) {
    // Two statements: the arguments of one call are numbered in an order
    // each compiler picks.
    const Ref page = reserve();
    const Ref content = reserve();
    page_refs.emplace_back(page, content);
  }
  // A font added but never drawn with is left out.
  std::vector<std::optional<std::array<Ref, 5>>>& font_refs = font_refs_;
  font_refs.resize(fonts_.size());
  // The fonts drawn with are subset on the pool while the structure is
  // written, which is mostly this thread's own work.
  std::vector<std::optional<utils::MessageResult<std::string>>> programs(fonts_.size());
  std::atomic<std::int64_t> subset_nanoseconds{0};
  tbb::task_group subsetting;
  const WaitOnExit subset_wait{subsetting};
  subsetting.run([&] {
    tbb::parallel_for(std::size_t{0}, fonts_.size(), [&](std::size_t i) {
      if (!font_refs[i]) return;
      const auto start = std::chrono::steady_clock::now();
      programs[i] = fonts_[i]->subset();
      subset_nanoseconds.fetch_add(
          std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count(),
          std::memory_order_relaxed);
    });
  });
  StructureObjects structure_objects;
  // In a tagged file the structure elements refer to the annotations they
  // hold and each annotation to its place in the parent tree, so the
  // annotations are numbered first.
  std::vector<AnnotationObject> annotation_objects;
  // The elements read the pages' objects and heights as they are written.
  std::vector<Ref> structure_pages;
  std::vector<float> heights;
  if (structure_) {
    std::vector<std::uint32_t> marked;
    for (std::size_t i = 0; i < pages_.size(); ++i) {
      const PageData& page = pages_[i];
      heights.push_back(page.settings.height);
      marked.push_back(page.marked);
      for (const LinkAnnotation& annotation : page.annotations) {
        AnnotationObject object;
        if (!annotation.rects.empty()) object.ref = reserve();
        object.page = static_cast<std::uint32_t>(i);
        annotation_objects.push_back(object);
      }
    }
    for (const auto& [page, content] : page_refs) structure_pages.push_back(page);
    structure_objects = write_structure(*structure_, StructPages{structure_pages, heights, marked},
                                        annotation_objects, next_ref_, settings_.version == PdfVersion::Pdf20,
                                        writer_.limits());
  }
  // Once the elements are written out the tree is not needed again; it
  // stays only as the mark of a tagged file. It is freed on the pool.
  const auto drop_elements = [&] {
    if (!structure_objects.elements) return;
    auto written = std::make_shared<std::pair<std::unique_ptr<const StructElements>, std::vector<StructNode>>>(
        std::move(structure_objects.elements), std::move(structure_->children));
    structure_->children.clear();
    dropping.run([written] {
      written->first.reset();
      std::vector<StructNode>().swap(written->second);
    });
  };

  std::vector<IndirectObject> objects;
  if (auto failed = write_pdf_pages(objects)) return utils::unexpected(WriterError{*failed});
  write_images(objects);
  write_patterns(objects);

  // Fonts first: a font that cannot be embedded ends the work early.
  std::vector<std::vector<IndirectObject>> font_objects;
  subsetting.wait();
  timings_.subset_seconds += static_cast<double>(subset_nanoseconds.load()) / 1e9;
  for (std::size_t i = 0; i < fonts_.size(); ++i) {
    if (!font_refs[i]) continue;
    const FontData& font = *fonts_[i];
    utils::MessageResult<std::string>& program = *programs[i];
    if (!program) return utils::unexpected(WriterError{FontError{FontId{static_cast<std::uint32_t>(i)}, program.error().str()}});
    font_objects.push_back(font.objects(*font_refs[i], std::move(*program)));
  }
  for (const auto& [key, refs] : type3_refs_) {
    const FontData& font = *fonts_[key.first];
    const std::size_t first = std::size_t{key.second} * 256;
    std::vector<Ref> procedures(std::min<std::size_t>(256, font.bitmap_order.size() - first));
    for (Ref& ref : procedures) ref = reserve();
    font_objects.push_back(font.type3_objects(key.second, refs, procedures));
  }

  if (settings_.compress) settle_and_hash();
  hashing.wait();
  write_document_objects(objects, page_refs, structure_objects.objects, annotation_objects, content_hash);
  std::size_t total = objects.size() + structure_objects.objects.size();
  for (const auto& list : font_objects) total += list.size();
  objects.reserve(total);
  for (auto& list : font_objects) {
    for (IndirectObject& object : list) objects.push_back(std::move(object));
  }
  for (IndirectObject& object : structure_objects.objects) objects.push_back(std::move(object));
  std::vector<IndirectObject>().swap(structure_objects.objects);

  const std::uint32_t next = next_ref_;
  if (next - 1 > Limits::of(settings_.version).max_objects) {
    return utils::unexpected(WriterError{LimitError{LimitKind::Objects}});
  }
  // Serialize in number order. In compressed output from 1.5 on, the
  // objects that are no streams (the structure tree, pages, annotations,
  // font dictionaries) are packed into compressed object streams, found
  // through a cross-reference stream; otherwise every object is written
  // as it is, found through the cross-reference table.
  std::sort(objects.begin(), objects.end(), [](const auto& a, const auto& b) { return a.ref.id < b.ref.id; });
  const bool packed = settings_.compress && settings_.version >= PdfVersion::Pdf15;
  std::string out = "%PDF-" + std::string(version_number(settings_.version)) + "\n%\xE2\xE3\xCF\xD3\n";
  // Where each object is: its offset in the file, or its object stream
  // and index there.
  struct Place {
    std::size_t offset = 0;
    std::uint32_t stream = 0;  // 0: written directly
  };
  std::vector<Place> places(next);
  // An object stream: its objects' header and bodies, compressed.
  struct Packed {
    std::uint32_t count = 0;
    std::size_t first = 0;
    std::string data;
    // The first limit its objects crossed, and that object's place among
    // the packed ones.
    std::optional<std::pair<std::size_t, LimitKind>> crossed;
  };
  std::atomic<std::int64_t> compress_nanoseconds{0};
  const auto timed_deflate = [&compress_nanoseconds](std::string& data, DeflateEffort effort) {
    const auto start = std::chrono::steady_clock::now();
    data = deflate({reinterpret_cast<const std::uint8_t*>(data.data()), data.size()}, effort);
    compress_nanoseconds.fetch_add(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count(),
        std::memory_order_relaxed);
  };
  // What goes into the object streams, in the order of the file: one of
  // the objects, a structure element's bytes or a plain object, by its
  // index there (a long table packs hundreds of thousands). The structure
  // elements, numbered in one run, go in their place among the others.
  enum class Source : std::uint8_t { Object, Element, Plain };
  struct Item {
    std::uint32_t ref = 0;
    std::uint32_t index = 0;
    Source source = Source::Object;
  };
  std::vector<Item> items;
  // The objects written directly among packed ones: each by its index,
  // with how many packed objects go before it.
  std::vector<std::pair<std::uint32_t, std::size_t>> direct;
  const auto index_of = [](std::size_t index) {
    if (index >= UINT32_MAX) utils::fault("too many objects");
    return static_cast<std::uint32_t>(index);
  };
  const std::size_t element_count = structure_objects.elements ? structure_objects.elements->size() : 0;
  const auto element_ref = [&](std::size_t i) {
    return Ref{structure_objects.first_element + static_cast<std::uint32_t>(i)};
  };
  // Whether the elements go before the object: the first numbered after
  // them.
  const auto elements_before = [&](const IndirectObject& object) {
    return object.ref.id > structure_objects.first_element;
  };
  if (packed) {
    items.reserve(objects.size() + element_count + plain_objects_.size());
    bool elements_listed = element_count == 0;
    const auto list_elements = [&] {
      for (std::size_t i = 0; i < element_count; ++i) items.push_back(Item{element_ref(i).id, index_of(i), Source::Element});
      elements_listed = true;
    };
    for (std::size_t i = 0; i < objects.size(); ++i) {
      if (!elements_listed && elements_before(objects[i])) list_elements();
      if (objects[i].stream) {
        direct.emplace_back(index_of(i), items.size());
      } else {
        items.push_back(Item{objects[i].ref.id, index_of(i), Source::Object});
      }
    }
    if (!elements_listed) list_elements();
    for (std::size_t i = 0; i < plain_objects_.size(); ++i) {
      items.push_back(Item{plain_objects_[i].first.id, index_of(i), Source::Plain});
    }
  }
  // The object streams take the packed objects in runs of the same size:
  // each is written and compressed on the pool on its own, and its objects
  // let go as they are written. They are known before anything is
  // written, so they are made while the streams are written here.
  std::vector<Packed> packs((items.size() + kObjectsPerStream - 1) / kObjectsPerStream);
  const Limits limits = writer_.limits();
  const auto write_pack = [&](std::size_t p) {
    Packed& into = packs[p];
    ObjectWriter writer(limits);
    // Each thread keeps its room for the next pack: a long table's
    // structure fills thousands. Nothing here waits on the pool, so no
    // other pack is taken up on this thread while they are in use.
    thread_local std::string header;
    thread_local std::string body;
    header.clear();
    body.clear();
    const std::size_t end = std::min(items.size(), (p + 1) * std::size_t{kObjectsPerStream});
    for (std::size_t i = p * kObjectsPerStream; i < end; ++i) {
      const Item& item = items[i];
      places[item.ref] = Place{into.count, static_cast<std::uint32_t>(p + 1)};
      // Without temporaries: a large table packs hundreds of thousands.
      char number[24];
      const auto digits = [&](auto value) {
        return static_cast<std::size_t>(std::to_chars(number, number + sizeof number, value).ptr - number);
      };
      header.append(number, digits(item.ref));
      header += ' ';
      header.append(number, digits(body.size()));
      header += ' ';
      switch (item.source) {
        case Source::Object: {
          IndirectObject& object = objects[item.index];
          if (object.written) {
            body += *object.written;
            if (object.crossed) writer.violate(*object.crossed);
          } else {
            // Moved, not copied, into the object written: the structure
            // tree's root holds an entry for every marked sequence.
            writer.write(body, Object(std::move(object.dict)));
          }
          object = IndirectObject{};
          break;
        }
        case Source::Element: structure_objects.elements->write(item.index, writer, body); break;
        case Source::Plain: writer.write(body, plain_objects_[item.index].second); break;
      }
      body += '\n';
      ++into.count;
      if (writer.violation && !into.crossed) into.crossed = std::pair{i, *writer.violation};
    }
    into.first = header.size();
    into.data.reserve(header.size() + body.size());
    into.data += header;
    into.data += body;
    // A pack of large objects does not pin its room.
    constexpr std::size_t kKeptRoom = std::size_t{1} << 20;
    if (header.capacity() > kKeptRoom) std::string().swap(header);
    if (body.capacity() > kKeptRoom) std::string().swap(body);
    timed_deflate(into.data, DeflateEffort::Objects);
  };
  // The streams not compressed yet are compressed together on the pool,
  // found before the pack tasks start letting go of the objects.
  std::vector<IndirectObject*> uncompressed;
  if (settings_.compress) {
    for (IndirectObject& object : objects) {
      if (object.stream && object.compress && !object.compressed) uncompressed.push_back(&object);
    }
  }
  // The packs are taken in order, so that the first are done first and
  // written out while the later ones are compressed; this thread joins in
  // whenever the one it needs next is not done.
  std::vector<std::atomic<bool>> done(packs.size());
  std::atomic<std::size_t> claimed{0};
  const auto pack_next = [&] {
    const std::size_t p = claimed.fetch_add(1, std::memory_order_relaxed);
    if (p >= packs.size()) return false;
    // Marked done also when it failed, so that no one waits for it: the
    // failure comes out of the group's wait.
    struct Done {
      std::atomic<bool>& flag;
      ~Done() {
        flag.store(true, std::memory_order_release);
        flag.notify_all();
      }
    } mark{done[p]};
    write_pack(p);
    return true;
  };
  tbb::task_group packing;
  const WaitOnExit pack_wait{packing};
  const std::size_t helpers =
      std::min(packs.size(), static_cast<std::size_t>(std::max(1, tbb::this_task_arena::max_concurrency()) - 1));
  for (std::size_t i = 0; i < helpers; ++i) {
    packing.run([&] {
      while (pack_next()) {
      }
    });
  }
  if (!uncompressed.empty()) {
    // Kept apart from the packs: a pack task taken up while waiting here
    // would go on packing until none is left.
    tbb::this_task_arena::isolate([&] {
      tbb::parallel_for(std::size_t{0}, uncompressed.size(), [&](std::size_t i) {
        timed_deflate(*uncompressed[i]->stream, DeflateEffort::Default);
        uncompressed[i]->compressed = true;
      });
    });
  }
  // Whether a limit was crossed before, and else how many objects were to
  // be packed when an object written directly first crossed one: the first
  // crossed in the file's order is the one reported.
  const bool crossed_before = writer_.violation.has_value();
  std::optional<std::size_t> direct_crossed_at;
  std::size_t passed = 0;  // of the packed objects, those before
  const auto written_directly = [&] {
    if (!crossed_before && !direct_crossed_at && writer_.violation) direct_crossed_at = passed;
  };
  auto emit = [&](IndirectObject& object) {
    places[object.ref.id].offset = out.size();
    out += std::to_string(object.ref.id) + " 0 obj\n";
    if (object.stream) {
      std::string data = std::move(*object.stream);
      if (object.compress && settings_.compress) {
        if (!object.compressed) data = compress(data);
        object.dict.set("Filter", name("FlateDecode"));
      }
      object.dict.set("Length", static_cast<std::int64_t>(data.size()));
      writer_.write(out, Object(std::move(object.dict)));
      out += "\nstream\n";
      out += data;
      out += "\nendstream";
    } else if (object.written) {
      out += *object.written;
      if (object.crossed) writer_.violate(*object.crossed);
    } else {
      writer_.write(out, Object(std::move(object.dict)));
    }
    out += "\nendobj\n";
    object = IndirectObject{};
    written_directly();
  };
  if (packed) {
    // The packed objects are the pack tasks' own now: only the streams are
    // touched here.
    for (const auto& [index, before] : direct) {
      passed = before;
      emit(objects[index]);
    }
  } else {
    bool elements_written = element_count == 0;
    auto emit_elements = [&] {
      // Written on the pool, each with the first limit it crossed.
      std::vector<IndirectObject> elements(element_count);
      tbb::parallel_for(std::size_t{0}, element_count, [&](std::size_t i) {
        ObjectWriter writer(limits);
        std::string written;
        structure_objects.elements->write(i, writer, written);
        elements[i] = IndirectObject{element_ref(i), {}, std::nullopt, true};
        elements[i].written = std::move(written);
        elements[i].crossed = writer.violation;
      });
      for (IndirectObject& element : elements) emit(element);
      elements_written = true;
    };
    for (IndirectObject& object : objects) {
      if (!elements_written && elements_before(object)) emit_elements();
      emit(object);
    }
    if (!elements_written) emit_elements();
    for (const auto& [ref, value] : plain_objects_) {
      places[ref.id].offset = out.size();
      out += std::to_string(ref.id) + " 0 obj\n";
      writer_.write(out, value);
      out += "\nendobj\n";
      written_directly();
    }
  }
  // Writes a stream object of the packed output, its data compressed.
  auto put_stream = [&](std::uint32_t id, Dict dict, std::string_view compressed) {
    dict.set("Filter", name("FlateDecode")).set("Length", static_cast<std::int64_t>(compressed.size()));
    out += std::to_string(id) + " 0 obj\n";
    writer_.write(out, Object(std::move(dict)));
    out += "\nstream\n";
    out += compressed;
    out += "\nendstream\nendobj\n";
  };
  // The object streams follow, numbered after every other object.
  std::vector<std::size_t> stream_offsets;
  stream_offsets.reserve(packs.size());
  for (std::size_t i = 0; i < packs.size(); ++i) {
    while (!done[i].load(std::memory_order_acquire)) {
      if (!pack_next()) done[i].wait(false, std::memory_order_acquire);
    }
    Packed& packed_objects = packs[i];
    const std::uint32_t id = next + static_cast<std::uint32_t>(i);
    stream_offsets.push_back(out.size());
    Dict dict;
    dict.set("Type", name("ObjStm"))
        .set("N", static_cast<std::int64_t>(packed_objects.count))
        .set("First", static_cast<std::int64_t>(packed_objects.first));
    put_stream(id, std::move(dict), packed_objects.data);
    std::string().swap(packed_objects.data);
  }
  packing.wait();
  std::vector<Item>().swap(items);
  drop_elements();
  if (!crossed_before) {
    std::optional<std::pair<std::size_t, LimitKind>> first;
    if (direct_crossed_at) first = std::pair{*direct_crossed_at, *writer_.violation};
    for (const Packed& pack : packs) {
      if (pack.crossed && (!first || pack.crossed->first < first->first)) first = pack.crossed;
    }
    if (first) writer_.violation = first->second;
  }
  timings_.compress_seconds += static_cast<double>(compress_nanoseconds.load()) / 1e9;
  if (writer_.violation) {
    if (const std::optional<ViolationKind> kind = limit_violation(*writer_.violation); kind && settings_.conformance.pdfa) {
      Violation v;
      v.kind = *kind;
      report(std::move(v), true, false);
      return utils::unexpected(WriterError{Violations{std::move(violations_)}});
    }
    return utils::unexpected(WriterError{LimitError{*writer_.violation}});
  }

  // The identifier: from the given ident when there is one, and from the
  // file's own bytes, so that the same document always gets the same one.
  const utils::Hash128 body_hash = utils::hash128(std::string_view(out));
  const utils::Hash128 first = metadata_.ident ? utils::hash128(std::string_view(*metadata_.ident)) : body_hash;
  const Array ident{String{hex_bytes(first), true}, String{hex_bytes(body_hash), true}};

  const std::size_t xref = out.size();
  if (!packed) {
    out += "xref\n0 " + std::to_string(next) + "\n0000000000 65535 f \n";
    for (std::uint32_t id = 1; id < next; ++id) {
      char line[24];
      std::snprintf(line, sizeof line, "%010zu 00000 n \n", places[id].offset);
      out += line;
    }
    Dict trailer;
    trailer.set("Size", static_cast<std::int64_t>(next)).set("Root", kCatalogRef).set("Info", kInfoRef).set("ID", ident);
    out += "trailer\n";
    writer_.write(out, trailer);
    out += "\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return std::vector<std::uint8_t>(out.begin(), out.end());
  }

  // The cross-reference stream: a type byte, then the offset (or the
  // object stream's number) and the generation (or the index there).
  const std::uint32_t xref_id = next + static_cast<std::uint32_t>(packs.size());
  const std::uint32_t size = xref_id + 1;
  const int wide = xref > 0xFFFFFFFFu ? 8 : 4;
  const std::size_t row = 3 + static_cast<std::size_t>(wide);
  // Sized once and written in place: a long table has a row for each of
  // hundreds of thousands of objects.
  std::string entries(std::size_t{size} * row, '\0');
  char* at = entries.data();
  auto entry = [&](std::uint8_t type, std::uint64_t field, std::uint16_t second) {
    *at++ = static_cast<char>(type);
    for (int shift = (wide - 1) * 8; shift >= 0; shift -= 8) *at++ = static_cast<char>((field >> shift) & 0xFF);
    *at++ = static_cast<char>(second >> 8);
    *at++ = static_cast<char>(second & 0xFF);
  };
  entry(0, 0, 65535);
  for (std::uint32_t id = 1; id < next; ++id) {
    const Place& place = places[id];
    if (place.stream == 0) {
      entry(1, place.offset, 0);
    } else {
      entry(2, next + place.stream - 1, static_cast<std::uint16_t>(place.offset));
    }
  }
  for (const std::size_t offset : stream_offsets) entry(1, offset, 0);
  entry(1, xref, 0);
  // Each row is stored as its difference from the row above (the PNG "up"
  // predictor): neighbouring entries differ in a byte or two, and the
  // zeros compress to almost nothing.
  std::string predicted(entries.size() / row * (row + 1), '\0');
  const auto* rows = reinterpret_cast<const unsigned char*>(entries.data());
  auto* into = reinterpret_cast<unsigned char*>(predicted.data());
  for (std::size_t from = 0; from < entries.size(); from += row) {
    *into++ = 2;
    for (std::size_t i = 0; i < row; ++i) {
      const unsigned above = from >= row ? rows[from - row + i] : 0u;
      *into++ = static_cast<unsigned char>(rows[from + i] - above);
    }
  }
  std::string().swap(entries);
  Dict parameters;
  parameters.set("Predictor", 12).set("Columns", static_cast<std::int64_t>(row));
  Dict dict;
  dict.set("Type", name("XRef"))
      .set("Size", static_cast<std::int64_t>(size))
      .set("W", Array{1, wide, 2})
      .set("Root", kCatalogRef)
      .set("Info", kInfoRef)
      .set("ID", ident)
      .set("DecodeParms", std::move(parameters));
  put_stream(xref_id, std::move(dict), compress(predicted));
  out += "startxref\n" + std::to_string(xref) + "\n%%EOF\n";
  return std::vector<std::uint8_t>(out.begin(), out.end());
}
}  // namespace selvo::pdf
