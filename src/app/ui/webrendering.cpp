#include "app/ui/webrendering.h"

#include "core/logging.h"

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QQuickWindow>

namespace webrendering {

bool isSoftwareRenderer(const QString &renderer)
{
    static const char *const names[] = {"llvmpipe", "softpipe", "swrast", "software rasterizer",
        "swiftshader", "microsoft basic render", "gdi generic"};
    const QString r = renderer.toLower();
    for (const char *n : names) {
        if (r.contains(QLatin1String(n)))
            return true;
    }
    return false;
}

QString openGlRenderer()
{
    QOpenGLContext context;
    if (!context.create())
        return {};
    QOffscreenSurface surface;
    surface.setFormat(context.format());
    surface.create();
    if (!surface.isValid() || !context.makeCurrent(&surface))
        return {};
    const auto *name
        = reinterpret_cast<const char *>(context.functions()->glGetString(GL_RENDERER));
    const QString renderer = name ? QString::fromLatin1(name) : QString();
    context.doneCurrent();
    return renderer;
}

bool choose()
{
    if (qEnvironmentVariableIsSet("QT_QUICK_BACKEND")
        || qEnvironmentVariableIsSet("QSG_RHI_BACKEND"))
        return false;
    const QString renderer = openGlRenderer();
    // A software OpenGL composes each top-level window's pages on the processor anyway, and
    // some of them (Mesa's EGL on an X server without GLX) never show a second window's frames:
    // the whole window stays black. Qt Quick's own software renderer shows every window.
    if (!renderer.isEmpty() && !isSoftwareRenderer(renderer))
        return false;
    qCInfo(lcApp) << "web views draw in software; OpenGL renderer:"
                  << (renderer.isEmpty() ? QStringLiteral("none") : renderer);
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    return true;
}

} // namespace webrendering
