/*
 * Feeds key values with modifier masks to reload_for_key and compares each answer with the
 * expected kind of reload, or with nullopt where the key is not a reload shortcut. The table pairs
 * near misses with hits, such as R with Ctrl and R with Shift alone.
 */
#include "platform/gtk/keys/reload_keys.h"

#include <gtest/gtest.h>

namespace corvan::gtk {
namespace {

constexpr unsigned kCtrl = GDK_CONTROL_MASK;
constexpr unsigned kShift = GDK_SHIFT_MASK;

struct Case {
  guint keyval;
  // Held as an integer because C++ does not convert combined masks back to GdkModifierType by
  // itself; the loop casts them.
  unsigned modifiers;
  std::optional<Reload> reload;
};

TEST(ReloadForKey, F5AndCtrlRReloadShiftBypassesTheCache) {
  const Case cases[] = {
      {GDK_KEY_F5, 0, Reload::normal},
      {GDK_KEY_F5, kShift, Reload::bypassing_cache},
      {GDK_KEY_F5, kCtrl, Reload::bypassing_cache},
      {GDK_KEY_r, kCtrl, Reload::normal},
      {GDK_KEY_R, kCtrl, Reload::normal},  // Caps Lock on
      {GDK_KEY_R, kCtrl | kShift, Reload::bypassing_cache},
      {GDK_KEY_Reload, 0, Reload::normal},
      {GDK_KEY_Reload, kShift, Reload::bypassing_cache},
      // The page's keys.
      {GDK_KEY_r, 0, std::nullopt},
      {GDK_KEY_R, kShift, std::nullopt},
      {GDK_KEY_F4, 0, std::nullopt},
      {GDK_KEY_F6, 0, std::nullopt},
      {GDK_KEY_t, kCtrl, std::nullopt},
      // Another modifier makes another shortcut.
      {GDK_KEY_F5, GDK_MOD1_MASK, std::nullopt},
      {GDK_KEY_r, kCtrl | GDK_MOD1_MASK, std::nullopt},
      {GDK_KEY_r, kCtrl | GDK_SUPER_MASK, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(reload_for_key({c.keyval, static_cast<GdkModifierType>(c.modifiers)}), c.reload)
        << gdk_keyval_name(c.keyval) << " " << c.modifiers;
  }
}

}  // namespace
}  // namespace corvan::gtk
