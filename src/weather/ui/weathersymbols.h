#pragma once
// The 21 weather pictures (64x64 logical pixels), drawn so they stay crisp at any scaling.
#include <QPixmap>

namespace weather {
// Picture 0..20 of the symbol table; any other index gives picture 0.
QPixmap symbolPixmap(int index, qreal devicePixelRatio = 1.0);
} // namespace weather
