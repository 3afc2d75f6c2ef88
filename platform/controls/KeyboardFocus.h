#pragma once
// Helpers for windows worked from the keyboard: where the keyboard is must show, and a button it is on must
// be pressed by the keys that press buttons.
#include <initializer_list>

class QAbstractButton;
class QWidget;

namespace ctl {

// Places the control in a thin rim, made in parent, that takes the highlight colour while the control (or a
// control inside it) holds the keyboard: for controls that show no focus of their own. Gives the rim, which
// the caller lays out in the control's place.
QWidget* FocusRim(QWidget* control, QWidget* parent);

// Return and Enter press whichever of these buttons holds the keyboard, as Space does, without any of them
// becoming the window's default button: Return in another control of the window presses none.
void PressOnReturn(std::initializer_list<QAbstractButton*> buttons);

} // namespace ctl
