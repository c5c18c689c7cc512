/*
 * Serves the program's own URI schemes to WebKit. A page request is answered on the spot, while a
 * preview request is handed to the host's preview handler and its answer returns to the main
 * thread later through the loop. Both paths end in the same step, which turns a SchemeAnswer into
 * a WebKit response and finishes the request. The host is passed to WebKit as a bare pointer, so
 * it has to outlive the context the schemes are registered on.
 */
#include <libsoup/soup.h>

#include <utility>

#include "gtk_shell.hpp"
#include "pilvar/desktop/page_assets.hpp"
#include "pilvar/desktop/preview_protocol.hpp"

namespace pilvar::desktop::gtk {

namespace {


// Hands the answer to WebKit; main thread.
void finish(WebKitURISchemeRequest* request, const shell::SchemeAnswer& answer) {
  // g_bytes_new copies the body, so the stream stays readable after the caller's answer is
  // destroyed.
  auto bytes = g_bytes_new(answer.body.data(), answer.body.size());
  auto stream = GPtr<GInputStream>::adopt(g_memory_input_stream_new_from_bytes(bytes));
  g_bytes_unref(bytes);
  auto response = GPtr<WebKitURISchemeResponse>::adopt(
      webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(answer.body.size())));
  webkit_uri_scheme_response_set_status(response.get(), answer.status, nullptr);
  if (!answer.mime.empty()) webkit_uri_scheme_response_set_content_type(response.get(), answer.mime.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& [name, value] : answer.headers) soup_message_headers_append(headers, name.c_str(), value.c_str());
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

// Reads the label that build stored on the view; a request with no view, or a view with no label,
// gives an empty string.
std::string label_of(WebKitURISchemeRequest* request) {
  WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
  const auto* label = view ? static_cast<const char*>(g_object_get_data(G_OBJECT(view), kLabelKey)) : nullptr;
  return label ? label : "";
}

// The previews: answered later, from the blocking pool, through a responder
// that carries the answer back to the main thread.
void on_preview(WebKitURISchemeRequest* raw, gpointer data) {
  auto& host = *static_cast<GtkWindowHost*>(data);
  // The request is finished after this callback has returned, so the responder's lambda carries
  // its own handle to it.
  auto request = GPtr<WebKitURISchemeRequest>::share(raw);
  GtkLoop& loop = host.loop();
  shell::Responder<shell::SchemeAnswer> responder(
      [request, &loop](shell::SchemeAnswer answer) {
        (void)loop.run_on_main([request, answer = std::move(answer)] { finish(request.get(), answer); });
      },
      preview_protocol::empty(500));
  if (!host.handlers().preview) return;  // the responder answers 500
  host.handlers().preview({webkit_uri_scheme_request_get_uri(raw), label_of(raw)}, std::move(responder));
}

// The page's own files, from the executable.
void on_page(WebKitURISchemeRequest* request, gpointer) {
  shell::SchemeAnswer answer;
  // The document carries nonces made for one response, which a stored copy would repeat.
  answer.headers = {{"cache-control", "no-store"}};
  const char* path = webkit_uri_scheme_request_get_path(request);
  if (auto asset = page::find(path ? path : "")) {
    answer.status = 200;
    answer.mime = std::string(asset->mime);
    answer.body = std::move(asset->body);
    // The policy completed for this response: the nonces just put into the
    // document, and the page script's hash.
    if (!asset->policy.empty()) answer.headers.emplace_back("content-security-policy", std::move(asset->policy));
  } else {
    // A miss still goes through finish, with an empty body, no content type and the no-store
    // header.
    answer.status = 404;
  }
  finish(request, answer);
}

}  // namespace

void register_schemes(WebKitWebContext* context, GtkWindowHost& host) {
  webkit_web_context_register_uri_scheme(context, kPageScheme, &on_page, nullptr, nullptr);
  webkit_web_context_register_uri_scheme(context, std::string(preview_protocol::kScheme).c_str(), &on_preview, &host,
                                         nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  for (const char* scheme : {kPageScheme, "pilvar"}) {
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme);
  }
}

}  // namespace pilvar::desktop::gtk
