#pragma once
// Edit masks as the data layer's fields carry them ("mask;keep literals;blank"), turned into the line
// editor's input mask, whose letters mean other things (its '9' is a required digit where ours is an
// optional one).
#include <QString>

namespace ctl {

// The line editor's input mask for an edit mask; empty for none.
QString InputMaskOf(const QString& editMask);

} // namespace ctl
