#pragma once
// A window's menu bar reached from the keyboard, as the desktop's users expect.
class QMenuBar;

namespace ctl {

// From now on F10 (without modifiers) pressed in the window of `bar`, or in a menu opened from it, does what a
// lone Alt press and release does there: the bar takes the keyboard (arrows walk and open its menus, Return
// runs an item, Escape leaves), or gives it back, or the open menus close; the key reaches no control. While
// the bar has the keyboard its current item is drawn as chosen. Lasts as long as the bar.
void KeyboardMenuBar(QMenuBar* bar);

} // namespace ctl
