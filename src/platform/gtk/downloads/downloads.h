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
// - Only the site's own pages may download (download_origin.h): a download that a
//   document of another origin started (a frame of an advertisement in a page of the
//   site) is cancelled before it has a destination, so that no byte is written and
//   nothing is announced.
// - A complete download is never removed: when it cannot take a name, it stays under
//   a tagged one, or its temporary one, and its announcement says where and why.
// - At start, the partial files that a copy of the program left in the download
//   folder when it was killed are removed, on a worker thread (download_files.h).
// - A desktop notification (desktop_notifications.h: the program's name and desktop
//   entry) says that the file was saved, or that the download failed; downloads that
//   finish close together share one (download_announcement.h). A click shows the
//   files, or the folder, in the file manager. Without a notification service
//   nothing is shown and nothing else changes.

#include <memory>
#include <string_view>

#include <gio/gio.h>
#include <webkit2/webkit2.h>

#include "platform/gtk/notifications/desktop_notifications.h"

namespace corvan::gtk {

// Downloads `uri` for the user, who asked for it in `view`'s menu: the program's own
// download, which the engine's request does not show as the site's.
void download_for_user(WebKitWebView* view, std::string_view uri);

// Handles every download of `context` from now on; only documents of `site_origin`
// may download. The application's bus reaches the file manager; its end cancels what
// is still running. Once `notifications` is gone, downloads are no longer announced.
void attach_downloads(WebKitWebContext* context, GApplication* application,
                      std::weak_ptr<DesktopNotifications> notifications,
                      std::string_view site_origin);

}  // namespace corvan::gtk
