#pragma once
// What a key press means as a shortcut: its key symbol and the modifiers held.

#include <gtk/gtk.h>

namespace corvan::gtk {

struct ShortcutKey {
  guint keyval = 0;
  GdkModifierType modifiers{};  // only Shift, Control, Alt, Super, Hyper and Meta
};

// The key as the user's layout gives it. A key that gives a letter of another script
// (a Cyrillic layout's "к" for R) is taken as the same key of the first layout, as
// the application's accelerators (Ctrl+Q) are, so shortcuts work in every layout.
ShortcutKey shortcut_key(const GdkEventKey& event);

}  // namespace corvan::gtk
