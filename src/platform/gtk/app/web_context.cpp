#include "platform/gtk/app/web_context.h"

#include <glib/gstdio.h>

#include <string_view>
#include <vector>

#include "host_rules/language_tags.h"

#include "platform/gtk/bridge/local_scheme.h"
#include "platform/gtk/notifications/site_notifications.h"

namespace corvan::gtk {
namespace {

std::string child_directory(const char* base, std::string_view name) {
  GCharPtr path(g_build_filename(base, std::string(name).c_str(), nullptr));
  return path.get();
}

// The user's languages as language tags. Measured on WebKitGTK 2.50: left to
// itself, the engine gives pages the locale's name, so under LANG=C.UTF-8
// navigator.language is "C" (Intl throws on it) and Accept-Language is "C". With
// the list set, navigator.language is its first tag, navigator.languages holds that
// one tag only (the engine shows no more), and Accept-Language is the whole list
// with falling weights ("de-DE,de;q=0.90").
void set_page_languages(WebKitWebContext* context) {
  std::vector<std::string_view> names;
  for (const char* const* name = g_get_language_names(); *name != nullptr; ++name) {
    names.emplace_back(*name);
  }
  const auto tags = host_rules::page_languages(names);
  std::vector<const char*> list;
  for (const auto& tag : tags) list.push_back(tag.c_str());
  list.push_back(nullptr);
  webkit_web_context_set_preferred_languages(context, list.data());
}

}  // namespace

WebDataDirectories web_data_directories(const AppConfig& config) {
  return {child_directory(g_get_user_data_dir(), config.bundle_id),
          child_directory(g_get_user_cache_dir(), config.bundle_id)};
}

GObjectPtr<WebKitWebContext> make_web_context(const AppConfig& config) {
  const auto directories = web_data_directories(config);
  auto data_manager = adopt(webkit_website_data_manager_new(
      "base-data-directory", directories.data.c_str(), "base-cache-directory",
      directories.cache.c_str(), nullptr));
  g_mkdir_with_parents(directories.data.c_str(), 0700);
  // Without a file, cookies would live in memory only and every start would sign
  // the user out.
  const GCharPtr cookie_file(g_build_filename(directories.data.c_str(), "cookies.sqlite", nullptr));
  webkit_cookie_manager_set_persistent_storage(
      webkit_website_data_manager_get_cookie_manager(data_manager.get()), cookie_file.get(),
      WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);

  auto context = adopt(webkit_web_context_new_with_website_data_manager(data_manager.get()));
  webkit_web_context_set_sandbox_enabled(context.get(), TRUE);
  set_page_languages(context.get());
  register_local_scheme(context.get(), config);
  grant_notifications_to_site(context.get(), config.site_origin);
  return context;
}

}  // namespace corvan::gtk
