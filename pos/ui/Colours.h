// The named colours the point-of-sale windows draw with.
#pragma once

#include <QColor>

namespace pos::ui {

inline const QColor kNavy(0x00, 0x00, 0x80);
inline const QColor kMaroon(0x80, 0x00, 0x00);
// The background of tool tips, which the forms give the field being typed in.
inline const QColor kInfoBk(0xFF, 0xFF, 0xE1);

}  // namespace pos::ui
