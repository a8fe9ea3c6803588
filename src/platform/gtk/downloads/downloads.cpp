#include "platform/gtk/downloads/downloads.h"

#include <unistd.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/gtk/downloads/download_announcement.h"
#include "platform/gtk/downloads/download_files.h"
#include "host_rules/download_naming.h"
#include "platform/gtk/glib/gobject_ptr.h"

namespace corvan::gtk {
namespace {

constexpr const char* kDownloadKey = "corvan-download";
constexpr const char* kFileManager = "org.freedesktop.FileManager1";
constexpr const char* kFileManagerPath = "/org/freedesktop/FileManager1";

// The suffix of the file beside its destination that the engine writes into and
// renames over the destination when complete (measured on WebKitGTK 2.50).
constexpr std::string_view kEngineIntermediateSuffix = ".wkdownload";

// What every download of the context shares.
struct Downloads {
  GObjectPtr<GApplication> application;
  std::weak_ptr<DesktopNotifications> notifications;
  std::uint64_t announced = 0;  // names each announcement, so none replaces another
};

// One download's course, kept on its WebKitDownload and freed with it.
struct Download {
  WebKitDownload* download = nullptr;
  std::shared_ptr<Downloads> shared;
  std::string folder;     // empty until a destination is decided
  std::string name;       // the clean suggested name
  std::string temporary;  // the file the engine writes; empty until made
  bool failed = false;
  bool cancelled_here = false;  // for want of a place to write
  bool announce_failure = true;
  SignalConnection program_end;  // while the engine writes the temporary file
};

void remove_temporary_files(const Download& state) {
  if (state.temporary.empty()) return;
  ::unlink(state.temporary.c_str());
  ::unlink((state.temporary + std::string(kEngineIntermediateSuffix)).c_str());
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

void show_in_file_manager(GApplication* application, const std::string& path);

void announce(const Download& state, const DownloadAnnouncement& announcement) {
  const auto notifications = state.shared->notifications.lock();
  if (!notifications) return;
  notifications->show(
      "download-" + std::to_string(++state.shared->announced), announcement.title,
      announcement.body,
      [shared = state.shared, path = announcement.shown_path] {
        // No folder was known: nothing to show.
        if (path.starts_with('/')) show_in_file_manager(shared->application.get(), path);
      },
      announcement.category);
}

gboolean on_decide_destination(WebKitDownload* download, const char* suggested, gpointer data) {
  auto& state = *static_cast<Download*>(data);
  state.name = host_rules::clean_download_name(suggested != nullptr ? suggested : "");
  if (auto folder = download_folder()) {
    state.folder = std::move(*folder);
    if (auto temporary = create_temporary_download_file(state.folder, state.name)) {
      state.temporary = std::move(*temporary);
      // The file is this download's own, made empty just now, so the engine may
      // write over it; with overwriting off it would fail and delete it.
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
  if (!state.failed && !state.temporary.empty()) {
    if (auto name = give_download_its_name(state.temporary, state.folder, state.name)) {
      announce(state, announce_saved_download(state.folder, *name));
      return;
    }
  }
  // The engine removes what it wrote when it fails; the empty file made here may
  // still be there (a failure before the engine took it over).
  remove_temporary_files(state);
  if (state.announce_failure) {
    const std::string name = state.name.empty() ? std::string(host_rules::kFallbackDownloadName) : state.name;
    announce(state, announce_failed_download(state.folder, name));
  }
}

void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer shared) {
  auto state = std::make_unique<Download>();
  state->download = download;
  state->shared = *static_cast<const std::shared_ptr<Downloads>*>(shared);
  Download* course = state.get();
  g_object_set_data_full(G_OBJECT(download), kDownloadKey, state.release(), [](gpointer data) {
    const std::unique_ptr<Download> owned(static_cast<Download*>(data));
  });
  g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), course);
  g_signal_connect(download, "failed", G_CALLBACK(on_failed), course);
  g_signal_connect(download, "finished", G_CALLBACK(on_finished), course);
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

// Shows a file, selected in its folder, or a folder in the desktop's file manager
// (org.freedesktop.FileManager1), else opens the folder with its default
// application. A file that is gone shows its folder.
void show_in_file_manager(GApplication* application, const std::string& path) {
  const bool is_folder = g_file_test(path.c_str(), G_FILE_TEST_IS_DIR);
  const bool is_file = !is_folder && g_file_test(path.c_str(), G_FILE_TEST_EXISTS);
  const std::string folder = is_folder ? path : GCharPtr(g_path_get_dirname(path.c_str())).get();
  const GCharPtr uri(
      g_filename_to_uri(is_file ? path.c_str() : folder.c_str(), nullptr, nullptr));
  GDBusConnection* bus = g_application_get_dbus_connection(application);
  if (bus == nullptr || !uri) {
    open_folder(folder);
    return;
  }
  const char* const uris[] = {uri.get(), nullptr};
  g_dbus_connection_call(bus, kFileManager, kFileManagerPath, kFileManager,
                         is_file ? "ShowItems" : "ShowFolders", g_variant_new("(^ass)", uris, ""),
                         nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &on_file_manager_reply,
                         std::make_unique<std::string>(folder).release());
}

}  // namespace

void attach_downloads(WebKitWebContext* context, GApplication* application,
                      std::weak_ptr<DesktopNotifications> notifications) {
  auto shared = std::make_unique<std::shared_ptr<Downloads>>(
      std::make_shared<Downloads>(Downloads{retain(application), std::move(notifications)}));
  g_signal_connect_data(
      context, "download-started", G_CALLBACK(on_download_started), shared.release(),
      [](gpointer data, GClosure*) {
        const std::unique_ptr<std::shared_ptr<Downloads>> owned(
            static_cast<std::shared_ptr<Downloads>*>(data));
      },
      GConnectFlags{});
}

}  // namespace corvan::gtk
