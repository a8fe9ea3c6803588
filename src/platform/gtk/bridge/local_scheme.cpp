/*
 * Serves the program's own page content to WebKit under its private URI scheme.
 * register_local_scheme ties the scheme to serve, with the config as its user data; serve looks up
 * each requested path there and finishes the request with either the body or a not-found error.
 */
#include "platform/gtk/bridge/local_scheme.h"

#include <string>

#include <gio/gio.h>

#include "host/local_page.h"
#include "platform/gtk/glib/gobject_ptr.h"

namespace corvan::gtk {
namespace {

void serve(WebKitURISchemeRequest* request, gpointer data) {
  const auto& config = *static_cast<const AppConfig*>(data);
  std::string_view path = webkit_uri_scheme_request_get_path(request);
  // An empty path and "/" both lead to the page that local_page_address names.
  if (path.empty() || path == "/") path = config.local_page_path;
  auto resource = host::local_page_lookup(config, path);
  if (!resource) {
    GError* error = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "no such local page");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  const auto length = static_cast<gssize>(resource->body.size());
  // g_bytes_new copies the body, so the stream does not depend on resource. The stream takes its
  // own reference to the bytes, hence the unref below.
  GBytes* bytes = g_bytes_new(resource->body.data(), resource->body.size());
  auto stream = adopt(g_memory_input_stream_new_from_bytes(bytes));
  g_bytes_unref(bytes);
  auto response = adopt(webkit_uri_scheme_response_new(stream.get(), length));
  webkit_uri_scheme_response_set_status(response.get(), 200, nullptr);
  webkit_uri_scheme_response_set_content_type(response.get(), resource->media_type.c_str());
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

}  // namespace

std::string local_page_address(const AppConfig& config) {
  return std::string(kLocalScheme) + "://localhost" + std::string(config.local_page_path);
}

void register_local_scheme(WebKitWebContext* context, const AppConfig& config) {
  const std::string scheme(kLocalScheme);
  // The config is borrowed, so no destroy callback is given; serve casts it back to const and only
  // reads it.
  webkit_web_context_register_uri_scheme(context, scheme.c_str(), &serve,
                                         const_cast<AppConfig*>(&config), nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_local(security, scheme.c_str());
}

}  // namespace corvan::gtk
