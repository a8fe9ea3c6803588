#include "platform/gtk/downloads/downloads.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host_rules/download_naming.h"
#include "host_rules/download_origin.h"
#include "host_rules/link_policy.h"
#include "platform/gtk/downloads/download_announcement.h"
#include "platform/gtk/downloads/download_files.h"
#include "platform/gtk/glib/gobject_ptr.h"

namespace corvan::gtk {
namespace {

constexpr const char* kDownloadKey = "corvan-download";
// On a view: the address of the download the user has just asked for in its menu.
constexpr const char* kUserDownloadKey = "corvan-user-download";
constexpr const char* kFileManager = "org.freedesktop.FileManager1";
constexpr const char* kFileManagerPath = "/org/freedesktop/FileManager1";

// What every download of the context shares.
struct Downloads {
  GObjectPtr<GApplication> application;
  std::weak_ptr<DesktopNotifications> notifications;
  std::string site_origin;
  std::shared_ptr<TemporaryDownloadFiles> files = std::make_shared<TemporaryDownloadFiles>();
  DownloadBursts bursts;
};

// One download's course, kept on its WebKitDownload and freed with it.
struct Download {
  WebKitDownload* download = nullptr;
  std::shared_ptr<Downloads> shared;
  std::string folder;     // empty until a destination is decided
  std::string name;       // the clean suggested name
  std::string temporary;  // the file the engine writes; empty until made
  bool refused = false;   // not started by the site's pages: no file, no word
  bool failed = false;
  bool cancelled_here = false;  // for want of a place to write
  bool announce_failure = true;
  SignalConnection program_end;  // while the engine writes the temporary file
};

std::optional<std::string_view> header(SoupMessageHeaders* headers, const char* name) {
  const char* value = headers != nullptr ? soup_message_headers_get_one(headers, name) : nullptr;
  if (value == nullptr) return std::nullopt;
  return value;
}

// The user's own download from a view's menu: the view's mark names its address. The
// mark goes with the first download of that address.
bool asked_by_user(WebKitDownload* download, std::string_view uri) {
  WebKitWebView* view = webkit_download_get_web_view(download);
  if (view == nullptr) return false;
  const auto* asked = static_cast<const char*>(g_object_get_data(G_OBJECT(view), kUserDownloadKey));
  if (asked == nullptr || uri != asked) return false;
  g_object_set_data(G_OBJECT(view), kUserDownloadKey, nullptr);
  return true;
}

bool started_by_site(WebKitDownload* download, std::string_view site_origin) {
  WebKitURIRequest* request = webkit_download_get_request(download);
  if (request == nullptr) return false;
  const char* uri = webkit_uri_request_get_uri(request);
  const std::string_view address = uri != nullptr ? uri : "";
  if (asked_by_user(download, address)) return host_rules::on_site(address, site_origin);
  SoupMessageHeaders* headers = webkit_uri_request_get_http_headers(request);
  return host_rules::download_started_by_site(
      {address, header(headers, "Referer"), header(headers, "Sec-Fetch-Site"), header(headers, "Sec-Fetch-Dest")},
      site_origin);
}

void remove_temporary_files(const Download& state) {
  if (state.temporary.empty()) return;
  ::unlink(state.temporary.c_str());
  ::unlink((state.temporary + std::string(host_rules::kEngineIntermediateSuffix)).c_str());
}

// The program ends with the download unfinished: its files go, as they would had
// it failed, rather than stay hidden in the folder for good.
void on_program_end(GApplication*, gpointer data) {
  auto& state = *static_cast<Download*>(data);
  state.program_end.reset();
  remove_temporary_files(state);
  // Last: the cancellation may finish the download and free `state`.
  webkit_download_cancel(state.download);
}

std::optional<std::string> download_folder() {
  auto folder =
      host_rules::choose_download_folder(g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD), g_get_home_dir());
  // Made private: statements and trade histories land here.
  if (!folder || g_mkdir_with_parents(folder->c_str(), 0700) != 0) return std::nullopt;
  return folder;
}

void show_in_file_manager(GApplication* application, const std::vector<std::string>& paths);

void announce(const Download& state, FinishedDownload finished) {
  const auto notifications = state.shared->notifications.lock();
  if (!notifications) return;
  auto shown = state.shared->bursts.add(std::move(finished), std::chrono::steady_clock::now());
  const DownloadAnnouncement& announcement = shown.announcement;
  notifications->show(
      "download-" + std::to_string(shown.burst), announcement.title, announcement.body,
      [shared = state.shared, paths = announcement.shown_paths] {
        show_in_file_manager(shared->application.get(), paths);
      },
      announcement.category,
      // The next download begins a notification of its own.
      [shared = std::weak_ptr(state.shared), burst = shown.burst] {
        if (const auto downloads = shared.lock()) downloads->bursts.closed(burst);
      });
}

gboolean on_decide_destination(WebKitDownload* download, const char* suggested, gpointer data) {
  auto& state = *static_cast<Download*>(data);
  if (state.refused) {
    webkit_download_cancel(download);
    return TRUE;
  }
  state.name = host_rules::clean_download_name(suggested != nullptr ? suggested : "");
  if (auto folder = download_folder()) {
    state.folder = std::move(*folder);
    if (auto temporary = state.shared->files->create(state.folder, state.name)) {
      state.temporary = std::move(*temporary);
      // The file is this download's own, made empty just now, so the engine may
      // write over it; with overwriting off it would fail and delete it (measured on
      // WebKitGTK 2.50 and 2.52: it opens the destination O_EXCL, and removes it on EEXIST).
      webkit_download_set_allow_overwrite(download, TRUE);
      webkit_download_set_destination(download, state.temporary.c_str());
      GApplication* application = state.shared->application.get();
      state.program_end = SignalConnection(
          application,
          g_signal_connect(application, "shutdown", G_CALLBACK(on_program_end), &state));
      return TRUE;
    }
  }
  // Nowhere to write: the engine must not fall back to a destination of its own.
  state.cancelled_here = true;
  webkit_download_cancel(download);
  return TRUE;
}

void on_failed(WebKitDownload*, GError* error, gpointer data) {
  auto& state = *static_cast<Download*>(data);
  state.failed = true;
  // Cancelled by the engine's owner (the program ending): not a failure to report.
  if (g_error_matches(error, WEBKIT_DOWNLOAD_ERROR, WEBKIT_DOWNLOAD_ERROR_CANCELLED_BY_USER) &&
      !state.cancelled_here) {
    state.announce_failure = false;
  }
}

void on_finished(WebKitDownload*, gpointer data) {
  auto& state = *static_cast<Download*>(data);
  state.program_end.reset();
  if (state.refused) return;  // it had no file, and has no word
  if (!state.failed && !state.temporary.empty()) {
    // Complete: kept, under whichever name the folder lets it have.
    KeptDownload kept = give_download_its_name(state.temporary, state.folder, state.name);
    announce(state, {state.folder, state.name, std::move(kept)});
    return;
  }
  // The engine removes what it wrote when it fails (measured on 2.50 and 2.52: the
  // destination and its intermediate file); the empty file made here may still be
  // there (a failure before the engine took it over).
  remove_temporary_files(state);
  if (state.announce_failure) {
    const std::string name = state.name.empty() ? std::string(host_rules::kFallbackDownloadName) : state.name;
    announce(state, {state.folder, name, std::nullopt});
  }
}

void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer shared) {
  auto state = std::make_unique<Download>();
  state->download = download;
  state->shared = *static_cast<const std::shared_ptr<Downloads>*>(shared);
  state->refused = !started_by_site(download, state->shared->site_origin);
  Download* course = state.get();
  g_object_set_data_full(G_OBJECT(download), kDownloadKey, state.release(), [](gpointer data) {
    const std::unique_ptr<Download> owned(static_cast<Download*>(data));
  });
  g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), course);
  g_signal_connect(download, "failed", G_CALLBACK(on_failed), course);
  g_signal_connect(download, "finished", G_CALLBACK(on_finished), course);
  // Before the engine has a destination: nothing of it is written anywhere.
  if (course->refused) webkit_download_cancel(download);
}

// The leftovers of a copy that was killed, off the main thread: the folder may be
// large, or on a slow disk, and the windows should not wait for it.
struct Sweep {
  std::shared_ptr<TemporaryDownloadFiles> files;
  std::string folder;
};

void sweep_in_background(std::shared_ptr<TemporaryDownloadFiles> files, std::string folder) {
  const auto task = adopt(g_task_new(nullptr, nullptr, nullptr, nullptr));
  g_task_set_task_data(task.get(), std::make_unique<Sweep>(Sweep{std::move(files), std::move(folder)}).release(),
                       [](gpointer data) { const std::unique_ptr<Sweep> owned(static_cast<Sweep*>(data)); });
  g_task_run_in_thread(task.get(), [](GTask* running, gpointer, gpointer data, GCancellable*) {
    const auto& sweep = *static_cast<const Sweep*>(data);
    sweep.files->sweep(sweep.folder);
    g_task_return_boolean(running, TRUE);
  });
}

void open_folder(const std::string& folder) {
  // Only a folder: the default application of a file could run it.
  if (!g_file_test(folder.c_str(), G_FILE_TEST_IS_DIR)) return;
  const GCharPtr uri(g_filename_to_uri(folder.c_str(), nullptr, nullptr));
  if (uri) g_app_info_launch_default_for_uri_async(uri.get(), nullptr, nullptr, nullptr, nullptr);
}

void on_file_manager_reply(GObject* bus, GAsyncResult* result, gpointer data) {
  const std::unique_ptr<std::string> folder(static_cast<std::string*>(data));
  GError* error = nullptr;
  if (GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, &error)) {
    g_variant_unref(reply);
    return;
  }
  g_clear_error(&error);
  open_folder(*folder);
}

void add_uri(GVariantBuilder& uris, const std::string& path) {
  if (const GCharPtr uri{g_filename_to_uri(path.c_str(), nullptr, nullptr)}) {
    g_variant_builder_add(&uris, "s", uri.get());
  }
}

// Shows files, selected in their folder, in the desktop's file manager
// (org.freedesktop.FileManager1); where none of them is there any more (or a path is
// a folder), their folders. Without a file manager, the first folder opens with its
// default application.
void show_in_file_manager(GApplication* application, const std::vector<std::string>& paths) {
  std::vector<std::string> files;
  std::vector<std::string> folders;
  for (const std::string& path : paths) {
    const bool is_folder = g_file_test(path.c_str(), G_FILE_TEST_IS_DIR);
    if (!is_folder && g_file_test(path.c_str(), G_FILE_TEST_EXISTS)) files.push_back(path);
    std::string folder = is_folder ? path : GCharPtr(g_path_get_dirname(path.c_str())).get();
    if (std::ranges::find(folders, folder) == folders.end()) folders.push_back(std::move(folder));
  }
  if (folders.empty()) return;  // no folder was known: nothing to show
  GVariantBuilder uris;
  g_variant_builder_init(&uris, G_VARIANT_TYPE_STRING_ARRAY);
  for (const std::string& path : files.empty() ? folders : files) add_uri(uris, path);
  GVariant* items = g_variant_builder_end(&uris);
  GDBusConnection* bus = g_application_get_dbus_connection(application);
  if (bus == nullptr || g_variant_n_children(items) == 0) {
    g_variant_unref(g_variant_ref_sink(items));
    open_folder(folders.front());
    return;
  }
  g_dbus_connection_call(bus, kFileManager, kFileManagerPath, kFileManager,
                         files.empty() ? "ShowFolders" : "ShowItems", g_variant_new("(@ass)", items, ""),
                         nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &on_file_manager_reply,
                         std::make_unique<std::string>(folders.front()).release());
}

}  // namespace

void download_for_user(WebKitWebView* view, std::string_view uri) {
  const std::string address(uri);
  // Marked first: the engine may announce the download before it returns.
  g_object_set_data_full(G_OBJECT(view), kUserDownloadKey, g_strdup(address.c_str()), g_free);
  const GObjectPtr<WebKitDownload> download = adopt(webkit_web_view_download_uri(view, address.c_str()));
}

void attach_downloads(WebKitWebContext* context, GApplication* application,
                      std::weak_ptr<DesktopNotifications> notifications, std::string_view site_origin) {
  auto downloads = std::make_shared<Downloads>();
  downloads->application = retain(application);
  downloads->notifications = std::move(notifications);
  downloads->site_origin = std::string(site_origin);
  if (auto folder = host_rules::choose_download_folder(g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD),
                                                       g_get_home_dir())) {
    sweep_in_background(downloads->files, std::move(*folder));
  }
  auto shared = std::make_unique<std::shared_ptr<Downloads>>(std::move(downloads));
  g_signal_connect_data(
      context, "download-started", G_CALLBACK(on_download_started), shared.release(),
      [](gpointer data, GClosure*) {
        const std::unique_ptr<std::shared_ptr<Downloads>> owned(
            static_cast<std::shared_ptr<Downloads>*>(data));
      },
      GConnectFlags{});
}

}  // namespace corvan::gtk
