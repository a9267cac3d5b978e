#pragma once
// How the web views draw: through OpenGL on a graphics processor, through Qt Quick's software
// renderer when the OpenGL is a software one (virtual machines, remote desktops) or missing.
#include <QString>

namespace webrendering {

// True for the renderer name of a software OpenGL (llvmpipe, softpipe, swrast, SwiftShader, ...).
bool isSoftwareRenderer(const QString &renderer);

// The platform's OpenGL renderer name; empty when no context can be made current.
QString openGlRenderer();

// Call once the application object exists and before the first window: chooses the software
// renderer when the OpenGL is software or missing (unless QT_QUICK_BACKEND or QSG_RHI_BACKEND
// name a choice). True when it chose it.
bool choose();

} // namespace webrendering
