#include "pilvar/engine/clipboard_gtk.hpp"

#include <gtk/gtk.h>

#include <chrono>
#include <climits>
#include <cstddef>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

namespace pilvar::engine::clipboard {
namespace {

using selvo::utils::Expected;
using selvo::utils::unexpected;

// A main loop that doesn't take a call within this time is taken for one
// that is held up; the caller is answered and the late call's answer is
// dropped.
constexpr std::chrono::seconds kMainLoopWait{60};

template <class T>
struct Call {
  std::function<T()> work;
  std::mutex mutex;
  std::condition_variable answered;
  std::optional<T> answer;
};

template <class T>
gboolean run_call(gpointer data) {
  const std::shared_ptr<Call<T>>& call = *static_cast<std::shared_ptr<Call<T>>*>(data);
  T answer = call->work();
  {
    const std::lock_guard lock(call->mutex);
    call->answer.emplace(std::move(answer));
  }
  call->answered.notify_all();
  return G_SOURCE_REMOVE;
}

template <class T>
void drop_call(gpointer data) {
  delete static_cast<std::shared_ptr<Call<T>>*>(data);
}

// Runs `work` on the thread that runs the default main context (at once when
// that is this thread, or when no thread runs it) and waits for its answer.
template <class T>
T on_main_loop(std::function<T()> work, T held_up) {
  auto call = std::make_shared<Call<T>>();
  call->work = std::move(work);
  g_main_context_invoke_full(nullptr, G_PRIORITY_DEFAULT, run_call<T>, new std::shared_ptr<Call<T>>(call),
                             drop_call<T>);
  std::unique_lock lock(call->mutex);
  if (!call->answered.wait_for(lock, kMainLoopWait, [&] { return call->answer.has_value(); })) return held_up;
  return std::move(*call->answer);
}

// The clipboard of the default display; null without a display.
GtkClipboard* the_clipboard() {
  GdkDisplay* display = gdk_display_get_default();
  return display == nullptr ? nullptr : gtk_clipboard_get_for_display(display, GDK_SELECTION_CLIPBOARD);
}

// The pixels as 8-bit RGBA rows without padding.
Expected<Image, std::string> rgba_of(GdkPixbuf* pixbuf) {
  const int width = gdk_pixbuf_get_width(pixbuf);
  const int height = gdk_pixbuf_get_height(pixbuf);
  if (gdk_pixbuf_get_colorspace(pixbuf) != GDK_COLORSPACE_RGB || gdk_pixbuf_get_bits_per_sample(pixbuf) != 8 ||
      width <= 0 || height <= 0) {
    return unexpected(std::string(kConversionFailure));
  }
  const std::uint64_t row = static_cast<std::uint64_t>(width) * 4;
  if (row * static_cast<std::uint64_t>(height) > kMaxImageBytes) return unexpected(std::string(kConversionFailure));
  GdkPixbuf* with_alpha = gdk_pixbuf_get_has_alpha(pixbuf) ? GDK_PIXBUF(g_object_ref(pixbuf))
                                                           : gdk_pixbuf_add_alpha(pixbuf, FALSE, 0, 0, 0);
  if (with_alpha == nullptr) return unexpected(std::string(kConversionFailure));
  const std::unique_ptr<GdkPixbuf, decltype(&g_object_unref)> owned(with_alpha, g_object_unref);
  if (gdk_pixbuf_get_n_channels(with_alpha) != 4) return unexpected(std::string(kConversionFailure));
  Image image;
  image.width = static_cast<std::uint32_t>(width);
  image.height = static_cast<std::uint32_t>(height);
  image.rgba.resize(row * static_cast<std::uint64_t>(height));
  const guint8* pixels = gdk_pixbuf_read_pixels(with_alpha);
  const auto stride = static_cast<std::uint64_t>(gdk_pixbuf_get_rowstride(with_alpha));
  for (std::uint64_t y = 0; y < image.height; ++y) {
    std::memcpy(image.rgba.data() + y * row, pixels + y * stride, row);
  }
  return image;
}

}  // namespace

Expected<std::optional<std::string>, std::string> SystemClipboard::text() {
  using Answer = Expected<std::optional<std::string>, std::string>;
  return on_main_loop<Answer>(
      []() -> Answer {
        GtkClipboard* clipboard = the_clipboard();
        if (clipboard == nullptr) return unexpected(std::string(kNotSupported));
        gchar* text = gtk_clipboard_wait_for_text(clipboard);
        if (text == nullptr) return std::optional<std::string>();
        std::string out(text);
        g_free(text);
        return std::optional<std::string>(std::move(out));
      },
      unexpected(std::string(kOccupied)));
}

bool SystemClipboard::has_image() {
  return on_main_loop<bool>(
      [] {
        GtkClipboard* clipboard = the_clipboard();
        // Asks for the formats on offer only; nothing is decoded.
        return clipboard != nullptr && gtk_clipboard_wait_is_image_available(clipboard) != FALSE;
      },
      false);
}

Expected<std::optional<Image>, std::string> SystemClipboard::image() {
  using Answer = Expected<std::optional<Image>, std::string>;
  return on_main_loop<Answer>(
      []() -> Answer {
        GtkClipboard* clipboard = the_clipboard();
        if (clipboard == nullptr) return unexpected(std::string(kNotSupported));
        if (gtk_clipboard_wait_is_image_available(clipboard) == FALSE) return std::optional<Image>();
        GdkPixbuf* pixbuf = gtk_clipboard_wait_for_image(clipboard);
        // Offered as an image, but it couldn't be read as one.
        if (pixbuf == nullptr) return unexpected(std::string(kConversionFailure));
        const std::unique_ptr<GdkPixbuf, decltype(&g_object_unref)> owned(pixbuf, g_object_unref);
        auto image = rgba_of(pixbuf);
        if (!image) return unexpected(std::move(image.error()));
        return std::optional<Image>(std::move(*image));
      },
      unexpected(std::string(kOccupied)));
}

Expected<void, std::string> SystemClipboard::write_text(std::string_view text) {
  using Answer = Expected<void, std::string>;
  if (text.size() > static_cast<std::size_t>(INT_MAX)) return unexpected(std::string(kConversionFailure));
  return on_main_loop<Answer>(
      // A copy: a call the main loop takes late still has its text.
      [text = std::string(text)]() -> Answer {
        GtkClipboard* clipboard = the_clipboard();
        if (clipboard == nullptr) return unexpected(std::string(kNotSupported));
        gtk_clipboard_set_text(clipboard, text.data(), static_cast<gint>(text.size()));
        // A clipboard manager keeps the text after the program ends.
        gtk_clipboard_store(clipboard);
        return {};
      },
      unexpected(std::string(kOccupied)));
}

}  // namespace pilvar::engine::clipboard
