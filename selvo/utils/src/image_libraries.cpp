// The image codecs, the PDF rasteriser and the drawing library, opened on
// first use instead of at start.
//
// Between them they pull in about eighty further libraries, which the loader
// mapped and bound on every start, a third of a small file's render, whether
// the file had an image or not. The programs compile against their headers
// and link these definitions instead: each opens its library the first time
// it is called and passes the call on. Only the entry points the programs
// call are here; a new one fails to link until it is added.
//
// The library's C++ layer is passed on as well: its member functions take
// the object as a first argument before the others, as the platform's C++
// calling convention lays them out, and its option list's destructor is
// defined here as the library defines it, so that its table of virtual
// functions, which the headers build inline, is emitted with it.

#include <dlfcn.h>

// None of these definitions leaves the program (the file is compiled with
// hidden visibility): a program that exports its symbols for the toolkit,
// as the desktop program does, would otherwise answer the toolkit's own
// calls to the drawing library, and the libraries' calls to themselves
// once opened. The PDF rasteriser marks its entry points as exported;
// declared here without the mark, they are hidden with the rest.
#define POPPLER_PUBLIC

#include <cairo-svg.h>
#include <cairo.h>
#include <poppler.h>
#include <vips/vips8>

#include <cstdarg>
#include <string>
#include <utility>
#include <vector>

#include "selvo/utils/fault.hpp"

namespace selvo::utils {

namespace {

enum class ImageLibrary { Vips, Poppler, Cairo };

// Process-wide: the libraries stay open until exit, as linked ones would.
void* open_library(ImageLibrary library) {
  const auto open = [](const char* soname) { return ::dlopen(soname, RTLD_NOW | RTLD_GLOBAL); };
  switch (library) {
    case ImageLibrary::Vips: {
      static void* const handle = open(SELVO_VIPS_CPP_SONAME);
      return handle;
    }
    case ImageLibrary::Poppler: {
      static void* const handle = open(SELVO_POPPLER_GLIB_SONAME);
      return handle;
    }
    case ImageLibrary::Cairo: {
      static void* const handle = open(SELVO_CAIRO_SONAME);
      return handle;
    }
  }
  return nullptr;
}

// The entry point `name` of the library; a library that cannot be opened or
// lacks the entry point is a broken installation.
template <typename Fn>
Fn* entry(ImageLibrary library, const char* name) {
  void* handle = open_library(library);
  void* address = handle == nullptr ? nullptr : ::dlsym(handle, name);
  if (address == nullptr) {
    const char* why = ::dlerror();
    fault("cannot load " + std::string(name) + (why == nullptr ? "" : std::string(": ") + why));
  }
  return reinterpret_cast<Fn*>(address);
}

}  // namespace

bool vips_available() { return open_library(ImageLibrary::Vips) != nullptr; }

}  // namespace selvo::utils

namespace {
using selvo::utils::ImageLibrary;
using selvo::utils::entry;
}  // namespace

// One C entry point: its name, its parameters with names, and the names
// alone, as the call passes them on.
#define SELVO_LAZY(library, ret, name, params, args)                                      \
  extern "C" ret name params {                                                            \
    static auto* const real = entry<decltype(::name)>(ImageLibrary::library, #name);      \
    return real args;                                                                     \
  }

SELVO_LAZY(Vips, void, vips_area_unref, (VipsArea * area), (area))
SELVO_LAZY(Vips, VipsBlob*, vips_blob_new, (VipsCallbackFn free_fn, const void* data, size_t length),
           (free_fn, data, length))
SELVO_LAZY(Vips, void, vips_cache_set_max, (int max), (max))
SELVO_LAZY(Vips, void, vips_concurrency_set, (int concurrency), (concurrency))
SELVO_LAZY(Vips, void, vips_verror, (const char* domain, const char* fmt, va_list ap), (domain, fmt, ap))
SELVO_LAZY(Vips, const char*, vips_error_buffer, (void), ())
SELVO_LAZY(Vips, void, vips_error_clear, (void), ())
SELVO_LAZY(Vips, VipsImage*, vips_image_copy_memory, (VipsImage * image), (image))
SELVO_LAZY(Vips, int, vips_image_get_bands, (const VipsImage* image), (image))
SELVO_LAZY(Vips, int, vips_image_get_blob,
           (const VipsImage* image, const char* name, const void** data, size_t* length),
           (image, name, data, length))
SELVO_LAZY(Vips, VipsBandFormat, vips_image_get_format, (const VipsImage* image), (image))
SELVO_LAZY(Vips, int, vips_image_get_height, (const VipsImage* image), (image))
SELVO_LAZY(Vips, VipsInterpretation, vips_image_get_interpretation, (const VipsImage* image), (image))
SELVO_LAZY(Vips, GType, vips_image_get_typeof, (const VipsImage* image, const char* name), (image, name))
SELVO_LAZY(Vips, int, vips_image_get_width, (const VipsImage* image), (image))
SELVO_LAZY(Vips, VipsImage*, vips_image_new_from_memory,
           (const void* data, size_t size, int width, int height, int bands, VipsBandFormat format),
           (data, size, width, height, bands, format))
SELVO_LAZY(Vips, void, vips_image_set_blob,
           (VipsImage * image, const char* name, VipsCallbackFn free_fn, const void* data, size_t length),
           (image, name, free_fn, data, length))
SELVO_LAZY(Vips, void*, vips_image_write_to_memory, (VipsImage * in, size_t* size), (in, size))
SELVO_LAZY(Vips, int, vips_init, (const char* argv0), (argv0))
SELVO_LAZY(Vips, GType, vips_object_get_type, (void), ())
SELVO_LAZY(Vips, VipsSourceCustom*, vips_source_custom_new, (void), ())
SELVO_LAZY(Vips, GType, vips_source_get_type, (void), ())
SELVO_LAZY(Vips, int, vips_version, (int flag), (flag))

// A variadic entry point is passed on through its list-taking twin.
extern "C" void vips_error(const char* domain, const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  vips_verror(domain, fmt, ap);
  va_end(ap);
}

SELVO_LAZY(Poppler, PopplerPage*, poppler_document_get_page, (PopplerDocument * document, int index),
           (document, index))
SELVO_LAZY(Poppler, PopplerDocument*, poppler_document_new_from_bytes,
           (GBytes * bytes, const char* password, GError** error), (bytes, password, error))
SELVO_LAZY(Poppler, void, poppler_page_get_size, (PopplerPage * page, double* width, double* height),
           (page, width, height))
SELVO_LAZY(Poppler, void, poppler_page_render, (PopplerPage * page, cairo_t* cairo), (page, cairo))
SELVO_LAZY(Poppler, void, poppler_page_render_for_printing, (PopplerPage * page, cairo_t* cairo), (page, cairo))

SELVO_LAZY(Cairo, cairo_t*, cairo_create, (cairo_surface_t * target), (target))
SELVO_LAZY(Cairo, void, cairo_destroy, (cairo_t * cr), (cr))
SELVO_LAZY(Cairo, cairo_surface_t*, cairo_image_surface_create, (cairo_format_t format, int width, int height),
           (format, width, height))
SELVO_LAZY(Cairo, void, cairo_paint, (cairo_t * cr), (cr))
SELVO_LAZY(Cairo, void, cairo_scale, (cairo_t * cr, double sx, double sy), (cr, sx, sy))
SELVO_LAZY(Cairo, void, cairo_set_source_rgb, (cairo_t * cr, double red, double green, double blue),
           (cr, red, green, blue))
SELVO_LAZY(Cairo, cairo_status_t, cairo_status, (cairo_t * cr), (cr))
SELVO_LAZY(Cairo, const char*, cairo_status_to_string, (cairo_status_t status), (status))
SELVO_LAZY(Cairo, unsigned char*, cairo_image_surface_get_data, (cairo_surface_t * surface), (surface))
SELVO_LAZY(Cairo, int, cairo_image_surface_get_stride, (cairo_surface_t * surface), (surface))
SELVO_LAZY(Cairo, void, cairo_surface_destroy, (cairo_surface_t * surface), (surface))
SELVO_LAZY(Cairo, void, cairo_surface_finish, (cairo_surface_t * surface), (surface))
SELVO_LAZY(Cairo, void, cairo_surface_flush, (cairo_surface_t * surface), (surface))
SELVO_LAZY(Cairo, cairo_status_t, cairo_surface_status, (cairo_surface_t * surface), (surface))
SELVO_LAZY(Cairo, cairo_status_t, cairo_surface_write_to_png_stream,
           (cairo_surface_t * surface, cairo_write_func_t write_func, void* closure), (surface, write_func, closure))
SELVO_LAZY(Cairo, cairo_surface_t*, cairo_svg_surface_create_for_stream,
           (cairo_write_func_t write_func, void* closure, double width_in_points, double height_in_points),
           (write_func, closure, width_in_points, height_in_points))

#undef SELVO_LAZY

// The C++ layer, by the names the compiler gives its functions.
#define SELVO_LAZY_CPP(fn_type, mangled, args)                                     \
  static auto* const real = entry<fn_type>(ImageLibrary::Vips, mangled);          \
  return real args

namespace vips {

VOption::~VOption() {
  for (Pair* pair : options) delete pair;
}

VOption* VOption::set(const char* name, bool value) {
  SELVO_LAZY_CPP(VOption*(VOption*, const char*, bool), "_ZN4vips7VOption3setEPKcb", (this, name, value));
}
VOption* VOption::set(const char* name, int value) {
  SELVO_LAZY_CPP(VOption*(VOption*, const char*, int), "_ZN4vips7VOption3setEPKci", (this, name, value));
}
VOption* VOption::set(const char* name, double value) {
  SELVO_LAZY_CPP(VOption*(VOption*, const char*, double), "_ZN4vips7VOption3setEPKcd", (this, name, value));
}

VImage VImage::gifload_buffer(VipsBlob* buffer, VOption* options) {
  SELVO_LAZY_CPP(VImage(VipsBlob*, VOption*), "_ZN4vips6VImage14gifload_bufferEP9_VipsBlobPNS_7VOptionE",
                 (buffer, options));
}
VImage VImage::pngload_buffer(VipsBlob* buffer, VOption* options) {
  SELVO_LAZY_CPP(VImage(VipsBlob*, VOption*), "_ZN4vips6VImage14pngload_bufferEP9_VipsBlobPNS_7VOptionE",
                 (buffer, options));
}
VImage VImage::jpegload_buffer(VipsBlob* buffer, VOption* options) {
  SELVO_LAZY_CPP(VImage(VipsBlob*, VOption*), "_ZN4vips6VImage15jpegload_bufferEP9_VipsBlobPNS_7VOptionE",
                 (buffer, options));
}
VImage VImage::webpload_buffer(VipsBlob* buffer, VOption* options) {
  SELVO_LAZY_CPP(VImage(VipsBlob*, VOption*), "_ZN4vips6VImage15webpload_bufferEP9_VipsBlobPNS_7VOptionE",
                 (buffer, options));
}
VImage VImage::thumbnail_buffer(VipsBlob* buffer, int width, VOption* options) {
  SELVO_LAZY_CPP(VImage(VipsBlob*, int, VOption*), "_ZN4vips6VImage16thumbnail_bufferEP9_VipsBlobiPNS_7VOptionE",
                 (buffer, width, options));
}
VImage VImage::magickload_buffer(VipsBlob* buffer, VOption* options) {
  SELVO_LAZY_CPP(VImage(VipsBlob*, VOption*), "_ZN4vips6VImage17magickload_bufferEP9_VipsBlobPNS_7VOptionE",
                 (buffer, options));
}
VImage VImage::tiffload_source(VSource source, VOption* options) {
  SELVO_LAZY_CPP(VImage(VSource, VOption*), "_ZN4vips6VImage15tiffload_sourceENS_7VSourceEPNS_7VOptionE",
                 (std::move(source), options));
}
VImage VImage::bandjoin(std::vector<VImage> in, VOption* options) {
  SELVO_LAZY_CPP(VImage(std::vector<VImage>, VOption*), "_ZN4vips6VImage8bandjoinESt6vectorIS0_SaIS0_EEPNS_7VOptionE",
                 (std::move(in), options));
}

VImage operator*(const VImage a, double b) {
  SELVO_LAZY_CPP(VImage(VImage, double), "_ZN4vipsmlENS_6VImageEd", (a, b));
}

VImage VImage::colourspace(VipsInterpretation space, VOption* options) const {
  SELVO_LAZY_CPP(VImage(const VImage*, VipsInterpretation, VOption*),
                 "_ZNK4vips6VImage11colourspaceE18VipsInterpretationPNS_7VOptionE", (this, space, options));
}
VImage VImage::premultiply(VOption* options) const {
  SELVO_LAZY_CPP(VImage(const VImage*, VOption*), "_ZNK4vips6VImage11premultiplyEPNS_7VOptionE", (this, options));
}
VImage VImage::unpremultiply(VOption* options) const {
  SELVO_LAZY_CPP(VImage(const VImage*, VOption*), "_ZNK4vips6VImage13unpremultiplyEPNS_7VOptionE", (this, options));
}
VImage VImage::extract_band(int band, VOption* options) const {
  SELVO_LAZY_CPP(VImage(const VImage*, int, VOption*), "_ZNK4vips6VImage12extract_bandEiPNS_7VOptionE",
                 (this, band, options));
}
VImage VImage::bandjoin_const(std::vector<double> c, VOption* options) const {
  SELVO_LAZY_CPP(VImage(const VImage*, std::vector<double>, VOption*),
                 "_ZNK4vips6VImage14bandjoin_constESt6vectorIdSaIdEEPNS_7VOptionE", (this, std::move(c), options));
}
VipsBlob* VImage::jpegsave_buffer(VOption* options) const {
  SELVO_LAZY_CPP(VipsBlob*(const VImage*, VOption*), "_ZNK4vips6VImage15jpegsave_bufferEPNS_7VOptionE",
                 (this, options));
}
void VImage::write_to_buffer(const char* suffix, void** buf, size_t* size, VOption* options) const {
  SELVO_LAZY_CPP(void(const VImage*, const char*, void**, size_t*, VOption*),
                 "_ZNK4vips6VImage15write_to_bufferEPKcPPvPmPNS_7VOptionE", (this, suffix, buf, size, options));
}
double VImage::avg(VOption* options) const {
  SELVO_LAZY_CPP(double(const VImage*, VOption*), "_ZNK4vips6VImage3avgEPNS_7VOptionE", (this, options));
}
double VImage::min(VOption* options) const {
  SELVO_LAZY_CPP(double(const VImage*, VOption*), "_ZNK4vips6VImage3minEPNS_7VOptionE", (this, options));
}
VImage VImage::rot(VipsAngle angle, VOption* options) const {
  SELVO_LAZY_CPP(VImage(const VImage*, VipsAngle, VOption*), "_ZNK4vips6VImage3rotE9VipsAnglePNS_7VOptionE",
                 (this, angle, options));
}
VImage VImage::cast(VipsBandFormat format, VOption* options) const {
  SELVO_LAZY_CPP(VImage(const VImage*, VipsBandFormat, VOption*), "_ZNK4vips6VImage4castE14VipsBandFormatPNS_7VOptionE",
                 (this, format, options));
}
VImage VImage::copy(VOption* options) const {
  SELVO_LAZY_CPP(VImage(const VImage*, VOption*), "_ZNK4vips6VImage4copyEPNS_7VOptionE", (this, options));
}
VImage VImage::flip(VipsDirection direction, VOption* options) const {
  SELVO_LAZY_CPP(VImage(const VImage*, VipsDirection, VOption*), "_ZNK4vips6VImage4flipE13VipsDirectionPNS_7VOptionE",
                 (this, direction, options));
}
VImage VImage::embed(int x, int y, int width, int height, VOption* options) const {
  SELVO_LAZY_CPP(VImage(const VImage*, int, int, int, int, VOption*), "_ZNK4vips6VImage5embedEiiiiPNS_7VOptionE",
                 (this, x, y, width, height, options));
}
VImage VImage::round(VipsOperationRound round, VOption* options) const {
  SELVO_LAZY_CPP(VImage(const VImage*, VipsOperationRound, VOption*),
                 "_ZNK4vips6VImage5roundE18VipsOperationRoundPNS_7VOptionE", (this, round, options));
}
VImage VImage::resize(double scale, VOption* options) const {
  SELVO_LAZY_CPP(VImage(const VImage*, double, VOption*), "_ZNK4vips6VImage6resizeEdPNS_7VOptionE",
                 (this, scale, options));
}

}  // namespace vips

#undef SELVO_LAZY_CPP
