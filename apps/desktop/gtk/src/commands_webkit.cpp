/*
 * Receives the messages a page sends over its script channel and answers them. `register_channel`
 * ties a web view's content manager to a window label; `on_message` then parses the request, hands
 * an "invoke" to the program's command handler, and carries out "listen", "unlisten" and "close"
 * on the window itself. A command may answer later and from another thread, so its answer is
 * carried back through the main loop, while the other operations reply before `on_message`
 * returns.
 */
#include <nlohmann/json.hpp>

#include <utility>

#include "gtk_shell.hpp"
#include "pilvar/desktop/access.hpp"

namespace pilvar::desktop::gtk {

namespace {

// Where a message of a page came from, for the channel's callback.
struct Channel {
  // The host must outlive the signal connection that holds this pointer. The window is kept by
  // label and looked up for the message at hand, so one that has gone is noticed.
  GtkWindowHost* host;
  std::string label;
};

// Replies with the JSON text {"ok": true, "value": …} or {"ok": false,
// "error": …}; main thread.
void reply(WebKitScriptMessageReply* reply, JSCContext* context, bool ok, const std::string& json) {
  // `json` is put in as it stands, so it must already be valid JSON: "7" with ok gives
  // {"ok":true,"value":7}, while plain words must go through `json_text` first.
  const std::string text = std::string("{\"ok\":") + (ok ? "true,\"value\":" : "false,\"error\":") + json + "}";
  auto value = GPtr<JSCValue>::adopt(jsc_value_new_string(context, text.c_str()));
  webkit_script_message_reply_return_value(reply, value.get());
}

std::string json_text(std::string_view words) { return nlohmann::json(std::string(words)).dump(); }

gboolean on_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* raw_reply, gpointer data) {
  auto& channel = *static_cast<Channel*>(data);
  JSCContext* context = jsc_value_get_context(message);
  if (!jsc_value_is_string(message)) {
    reply(raw_reply, context, false, json_text("the message isn't JSON text"));
    return TRUE;
  }
  GText text(jsc_value_to_string(message));
  // With exceptions turned off, malformed text gives a discarded value, which isn't an object;
  // `op` then stays empty and the request ends in an error reply.
  const auto parsed = nlohmann::json::parse(text.get(), nullptr, false);
  const std::string op = parsed.is_object() && parsed.contains("op") && parsed["op"].is_string() ? parsed["op"] : "";
  auto window = channel.host->find(channel.label);
  auto* web = static_cast<WebWindow*>(window.get());
  if (op == "invoke" && parsed.contains("command") && parsed["command"].is_string()) {
    const auto& handler = channel.host->handlers().command;
    const auto args = parsed.contains("args") && parsed["args"].is_object() ? parsed["args"] : nlohmann::json::object();
    // The command may answer after this callback has returned, so the reply and its context are
    // kept alive by references of their own until then.
    webkit_script_message_reply_ref(raw_reply);
    auto owned = std::shared_ptr<WebKitScriptMessageReply>(raw_reply, &webkit_script_message_reply_unref);
    auto held_context = GPtr<JSCContext>::share(context);
    GtkLoop& loop = channel.host->loop();
    shell::Responder<shell::CommandAnswer> responder(
        [owned, held_context, &loop](shell::CommandAnswer answer) {
          (void)loop.run_on_main([owned, held_context, answer = std::move(answer)] {
            reply(owned.get(), held_context.get(), answer.ok, answer.json);
          });
        },
        shell::CommandAnswer{false, json_text("the command gave no answer")});
    if (!handler) return TRUE;  // the responder answers its fallback
    handler({channel.label, parsed["command"], args.dump()}, std::move(responder));
    return TRUE;
  }
  if (!web) {
    reply(raw_reply, context, false, json_text("the window is gone"));
  } else if (!access::AccessTable::app().admits(op, channel.label, channel.label, /*own_page=*/true)) {
    // Only the program's own page is ever loaded (navigation away is refused).
    reply(raw_reply, context, false, json_text("the shell has no such operation"));
  } else if (op == "listen" && parsed.contains("event") && parsed["event"].is_string()) {
    reply(raw_reply, context, true, std::to_string(web->listen(parsed["event"])));
  } else if (op == "unlisten" && parsed.contains("id") && parsed["id"].is_number_unsigned()) {
    web->unlisten(parsed["id"].get<std::uint64_t>());
    reply(raw_reply, context, true, "null");
  } else if (op == "close") {
    // The ordinary close request, which the close guard sees.
    if (GtkWindow* gtk_window = web->window()) gtk_window_close(gtk_window);
    // The null tells the page that closing was asked for, not that the window has closed.
    reply(raw_reply, context, true, "null");
  } else {
    reply(raw_reply, context, false, json_text("the shell has no such operation"));
  }
  return TRUE;
}

}  // namespace

void register_channel(WebKitUserContentManager* content, GtkWindowHost& host, const std::string& label) {
  auto* channel = new Channel{&host, label};
  // The signal's detail must equal the name registered below. Connecting comes first, so that no
  // message can arrive before there is a receiver.
  g_signal_connect_data(content, "script-message-with-reply-received::pilvar", G_CALLBACK(on_message), channel,
                        [](gpointer data, GClosure*) { delete static_cast<Channel*>(data); }, GConnectFlags{});
  webkit_user_content_manager_register_script_message_handler_with_reply(content, "pilvar", nullptr);
}

}  // namespace pilvar::desktop::gtk
