#pragma once
// Downloads of every web view of the program. The program chooses each destination
// itself, because the engine's own choice loses files: a download whose
// destination exists fails (overwriting is off) and then deletes that existing file.
//
// - A download goes to the download folder (download_naming.h), made when missing,
//   never anywhere else. When there is no folder to write in, it is cancelled: the
//   engine is never left to choose.
// - It is written under a hidden temporary name that this program has created (the
//   engine is handed only that name, and its own clean-up on failure removes only
//   that file and its intermediate file beside it). Complete, it takes the page's
//   suggested name, cleaned, or the first free " (1)", " (2)", ... in one step that
//   never replaces a file (download_files.h). A download that the end of the
//   program cuts short is cancelled and its files removed.
// - A desktop notification (desktop_notifications.h: the program's name and desktop
//   entry) says that the file was saved, or that the download failed; a click shows
//   the file, or the folder, in the file manager. Without a notification service
//   nothing is shown and nothing else changes.

#include <memory>

#include <gio/gio.h>
#include <webkit2/webkit2.h>

#include "platform/gtk/notifications/desktop_notifications.h"

namespace corvan::gtk {

// Handles every download of `context` from now on. The application's bus reaches
// the file manager; its end cancels what is still running. Once `notifications` is
// gone, downloads are no longer announced.
void attach_downloads(WebKitWebContext* context, GApplication* application,
                      std::weak_ptr<DesktopNotifications> notifications);

}  // namespace corvan::gtk
