#include "maps/ui/mappage.h"

#include "maps/mapcallbackparser.h"

#include <QLoggingCategory>
#include <QMetaObject>
#include <QWebEngineProfile>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>

Q_LOGGING_CATEGORY(lcMapPage, "rovlane.maps.page", QtWarningMsg)

namespace {
// Chromium hands navigations to unknown schemes to the desktop without asking the page object;
// registered, the callback schemes come through acceptNavigationRequest, where they are cancelled.
// Registration must precede the first web engine object, hence a start-up constructor.
void registerCallbackSchemes()
{
    for (const char *name : {"maptoclient", "totellvane"}) {
        if (QWebEngineUrlScheme::schemeByName(name).name().isEmpty()) {
            QWebEngineUrlScheme scheme(name);
            scheme.setSyntax(QWebEngineUrlScheme::Syntax::Path);
            QWebEngineUrlScheme::registerScheme(scheme);
        }
    }
}
} // namespace
Q_CONSTRUCTOR_FUNCTION(registerCallbackSchemes)

// Answers nothing: a callback URL that got past acceptNavigationRequest loads no document.
class CallbackSchemeHandler : public QWebEngineUrlSchemeHandler
{
public:
    using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;
    void requestStarted(QWebEngineUrlRequestJob *job) override
    {
        job->fail(QWebEngineUrlRequestJob::RequestAborted);
    }
};

MapPage::MapPage(QObject *parent)
    : QWebEnginePage(parent)
{
    // Without a handler the renderer blocks the navigation before the page object is asked.
    QWebEngineProfile *p = profile();
    for (const QByteArray &name :
        {QByteArrayLiteral("maptoclient"), QByteArrayLiteral("totellvane")}) {
        if (!p->urlSchemeHandler(name))
            p->installUrlSchemeHandler(name, new CallbackSchemeHandler(p));
    }
}

bool MapPage::acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame)
{
    const QString text = QUrl::fromPercentEncoding(url.toEncoded());
    if (!mapcallbackparser::isCallbackUrl(text, m_prefix))
        return QWebEnginePage::acceptNavigationRequest(url, type, isMainFrame);
    // Queued: the owner may open a modal dialog, which must not run inside the navigation.
    QMetaObject::invokeMethod(
        this, [this, text] { Q_EMIT callbackUrl(text); }, Qt::QueuedConnection);
    return false;
}

void MapPage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString &message,
    int lineNumber, const QString &sourceID)
{
    if (level == ErrorMessageLevel)
        qCWarning(lcMapPage).noquote() << sourceID << lineNumber << message;
    else
        qCDebug(lcMapPage).noquote() << sourceID << lineNumber << message;
}
