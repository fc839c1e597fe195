// The keys the wizard acts on itself. Everything else a person types goes to the native field
// that has the keyboard.
#pragma once

namespace orvelle::ui {

enum class Key { tab, enter, space, escape, up, down, left, right };

}  // namespace orvelle::ui
