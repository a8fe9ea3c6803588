/*
 * Checks zoom_for_key against a table of key values and modifiers, where nullopt means that the
 * key does not zoom. Several key values lead to the same change, since layouts and the numeric
 * keypad report different ones for what a user sees as plus, minus or zero.
 */
#include "platform/gtk/keys/zoom_keys.h"

#include <gtest/gtest.h>

#include <optional>

namespace corvan::gtk {
namespace {

constexpr auto kCtrl = GDK_CONTROL_MASK;
constexpr auto kShift = GDK_SHIFT_MASK;

// Joining two flags with | gives an integer in C++, so the result has to be cast back before it
// can go into the key argument.
GdkModifierType mods(unsigned bits) { return static_cast<GdkModifierType>(bits); }

struct KeyCase {
  guint keyval;
  unsigned modifiers;
  std::optional<ZoomChange> change;
};

TEST(ZoomForKey, CtrlWithPlusMinusOrZero) {
  const KeyCase cases[] = {
      {GDK_KEY_plus, kCtrl | kShift, ZoomChange::in},  // Ctrl+plus on a US layout
      {GDK_KEY_plus, kCtrl, ZoomChange::in},           // a layout with an unshifted plus
      {GDK_KEY_equal, kCtrl, ZoomChange::in},
      {GDK_KEY_KP_Add, kCtrl, ZoomChange::in},
      {GDK_KEY_minus, kCtrl, ZoomChange::out},
      {GDK_KEY_underscore, kCtrl | kShift, ZoomChange::out},
      {GDK_KEY_KP_Subtract, kCtrl, ZoomChange::out},
      {GDK_KEY_0, kCtrl, ZoomChange::reset},
      {GDK_KEY_KP_0, kCtrl, ZoomChange::reset},
      // Without Ctrl, or with another modifier, they are the page's keys.
      {GDK_KEY_plus, kShift, std::nullopt},
      {GDK_KEY_minus, 0, std::nullopt},
      {GDK_KEY_0, 0, std::nullopt},
      {GDK_KEY_plus, kCtrl | GDK_MOD1_MASK, std::nullopt},
      {GDK_KEY_0, kCtrl | GDK_SUPER_MASK, std::nullopt},
      {GDK_KEY_1, kCtrl, std::nullopt},
      {GDK_KEY_r, kCtrl, std::nullopt},
  };
  for (const KeyCase& c : cases) {
    EXPECT_EQ(zoom_for_key({c.keyval, mods(c.modifiers)}), c.change)
        << gdk_keyval_name(c.keyval) << " " << c.modifiers;
  }
}

}  // namespace
}  // namespace corvan::gtk
