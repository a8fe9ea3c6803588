/*
 * Reduces a key event to its symbol and accelerator modifiers, translating the hardware key again
 * in layout group 0 when the symbol is a non-ASCII character.
 */
#include "platform/gtk/keys/shortcut_key.h"

namespace corvan::gtk {

ShortcutKey shortcut_key(const GdkEventKey& event) {
  ShortcutKey key{event.keyval,
                  static_cast<GdkModifierType>(event.state & gtk_accelerator_get_default_mod_mask())};
  // Keys without a character give 0 here, so F5 keeps its symbol, as does a plain r (0x72).
  if (gdk_keyval_to_unicode(event.keyval) <= 0x7f || event.window == nullptr) return key;
  GdkKeymap* keymap = gdk_keymap_get_for_display(gdk_window_get_display(event.window));
  guint first_layout = 0;
  if (gdk_keymap_translate_keyboard_state(keymap, event.hardware_keycode, static_cast<GdkModifierType>(event.state),
                                          0, &first_layout, nullptr, nullptr, nullptr) &&
      gdk_keyval_to_unicode(first_layout) != 0 && gdk_keyval_to_unicode(first_layout) <= 0x7f) {
    key.keyval = first_layout;
  }
  return key;
}

}  // namespace corvan::gtk
