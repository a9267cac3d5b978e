#pragma once
// The web map kinds (the number is the setting "maptype") and what differs between them.
#include <QString>

enum class WebMapKind : int { Wyditu = 0, Google = 1, Amap = 3, Generic = 4, Baidu = 5 };

namespace webmapkind {

// Page file below "res/map/" of the program folder.
QString pageFile(WebMapKind kind);
// True where the page draws in the offset frame and the window shifts positions it sends.
bool convertsPositions(WebMapKind kind);
// True where centreAt adds the window's shift values.
bool shiftsCentre(WebMapKind kind);
// True where the page reports a point the operator picked (MapCallBack code 0).
bool reportsPickedPoints(WebMapKind kind);
// Settings key of the saved zoom.
QString zoomKey(WebMapKind kind);
QString caption(WebMapKind kind);

} // namespace webmapkind
