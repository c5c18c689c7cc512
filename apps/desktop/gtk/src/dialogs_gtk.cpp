#include <future>
#include <utility>

#include "gtk_shell.hpp"

namespace pilvar::desktop::gtk {

namespace {

using Picked = std::vector<std::filesystem::path>;

struct Pending {
  std::promise<Picked> answer;
  GPtr<GtkFileChooserNative> dialog;
};

void on_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
  Picked picked;
  if (response == GTK_RESPONSE_ACCEPT) {
    GSList* files = gtk_file_chooser_get_files(GTK_FILE_CHOOSER(dialog));
    for (GSList* item = files; item; item = item->next) {
      auto file = GPtr<GFile>::adopt(G_FILE(item->data));
      GText path(g_file_get_path(file.get()));
      if (path) picked.emplace_back(path.get());
    }
    g_slist_free(files);
  }
  pending->answer.set_value(std::move(picked));
}

// Shows the dialog over the window with the label and waits (off the main
// thread) for the person's answer.
Picked ask(GtkWindowHost& host, std::string_view parent_label, GtkFileChooserAction action, bool many,
           const std::filesystem::path& start, std::string_view title, const std::vector<shell::FileFilter>& filters) {
  // The main thread would wait here for its own answer.
  if (host.loop().on_main_thread()) return {};
  auto pending = std::make_unique<Pending>();
  auto answer = pending->answer.get_future();
  const std::string title_text(title);
  const std::string parent(parent_label);
  (void)host.loop().run_on_main([&host, pending = pending.release(), action, many, start, title_text, parent,
                                 filters]() mutable {
    GtkWindow* over = nullptr;
    if (auto window = host.find(parent)) over = static_cast<WebWindow&>(*window).window();
    pending->dialog =
        GPtr<GtkFileChooserNative>::adopt(gtk_file_chooser_native_new(title_text.c_str(), over, action, nullptr, nullptr));
    auto* chooser = GTK_FILE_CHOOSER(pending->dialog.get());
    gtk_file_chooser_set_select_multiple(chooser, many ? TRUE : FALSE);
    if (!start.empty()) gtk_file_chooser_set_current_folder(chooser, start.c_str());
    for (const auto& filter : filters) {
      GtkFileFilter* gtk_filter = gtk_file_filter_new();
      gtk_file_filter_set_name(gtk_filter, filter.name.c_str());
      for (const auto& pattern : filter.patterns) gtk_file_filter_add_pattern(gtk_filter, pattern.c_str());
      gtk_file_chooser_add_filter(chooser, gtk_filter);  // takes the filter
    }
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(pending->dialog.get()), TRUE);
    g_signal_connect(pending->dialog.get(), "response", G_CALLBACK(on_response), pending);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(pending->dialog.get()));
  });
  return answer.get();
}

}  // namespace

std::optional<std::filesystem::path> GtkDialogs::pick_folder(std::string_view parent_label,
                                                             const std::filesystem::path& start,
                                                             std::string_view title) {
  auto picked = ask(host_, parent_label, GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, false, start, title, {});
  if (picked.empty()) return std::nullopt;
  return picked.front();
}

std::vector<std::filesystem::path> GtkDialogs::pick_files(std::string_view parent_label,
                                                          const std::vector<shell::FileFilter>& filters,
                                                          std::string_view title) {
  return ask(host_, parent_label, GTK_FILE_CHOOSER_ACTION_OPEN, true, {}, title, filters);
}

}  // namespace pilvar::desktop::gtk
