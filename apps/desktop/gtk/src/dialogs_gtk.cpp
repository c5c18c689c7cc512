/*
 * Puts file choosers and a confirming question on screen and brings back the person's answer. Both
 * kinds are built by a task on the main loop and end in a "response" handler, which frees the heap
 * state passed to it. The file pickers block the calling thread on a future, so they have to be
 * called off the main thread; the question returns at once and calls its callback later, on the
 * main thread.
 */
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <utility>

#include "gtk_shell.hpp"

namespace pilvar::desktop::gtk {

namespace {

using Picked = std::vector<std::filesystem::path>;

// One open file chooser: `ask` makes it, the queued task fills in the dialog, and `on_response`
// frees it. The reference held here keeps the native chooser alive while it is shown, since no
// widget tree owns it.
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
      // The files come with a reference apiece, which `adopt` takes over, so that afterwards just
      // the list's nodes are left to free.
      auto file = GPtr<GFile>::adopt(G_FILE(item->data));
      GText path(g_file_get_path(file.get()));
      // A file without a local path is left out, so an accepted dialog can still give an empty
      // result.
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
  // The future is taken before `release` hands the state to the task: from then on it belongs to
  // the response handler, which may free it before this thread wakes.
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

struct Confirming {
  std::function<void(bool)> answered;
};

void on_confirm_response(GtkDialog* dialog, gint response, gpointer data) {
  std::unique_ptr<Confirming> confirming(static_cast<Confirming*>(data));
  // The dialog goes before the callback runs, so a callback that asks again or closes the parent
  // doesn't meet it still open. Closing the dialog by other means gives a response other than
  // ACCEPT, which counts as false.
  gtk_widget_destroy(GTK_WIDGET(dialog));
  confirming->answered(response == GTK_RESPONSE_ACCEPT);
}

}  // namespace

void GtkDialogs::confirm(std::string_view parent_label, shell::Question question,
                         std::function<void(bool)> answered) {
  (void)host_.loop().run_on_main([this, parent = std::string(parent_label), question = std::move(question),
                                  answered = std::move(answered)]() mutable {
    GtkWindow* over = nullptr;
    if (auto window = host_.find(parent)) over = static_cast<WebWindow&>(*window).window();
    // The texts are passed as arguments of "%s", so a percent sign in a title such as "50% done"
    // isn't read as a format.
    GtkWidget* dialog =
        gtk_message_dialog_new(over, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                               GTK_MESSAGE_WARNING, GTK_BUTTONS_NONE, "%s", question.title.c_str());
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", question.message.c_str());
    gtk_dialog_add_button(GTK_DIALOG(dialog), question.cancel.c_str(), GTK_RESPONSE_CANCEL);
    GtkWidget* confirm = gtk_dialog_add_button(GTK_DIALOG(dialog), question.confirm.c_str(), GTK_RESPONSE_ACCEPT);
    gtk_style_context_add_class(gtk_widget_get_style_context(confirm), GTK_STYLE_CLASS_DESTRUCTIVE_ACTION);
    // Cancel is what Return and Escape choose: losing the edits takes a
    // deliberate click.
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
    gtk_window_set_title(GTK_WINDOW(dialog), question.title.c_str());
    g_signal_connect(dialog, "response", G_CALLBACK(on_confirm_response), new Confirming{std::move(answered)});
    gtk_widget_show(dialog);
  });
}

// Gives nothing when the person cancels, and also when called on the main thread, where `ask`
// returns empty at once; the caller can't tell these apart.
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
