/*
 * Turns navigations to callback addresses into a callbackUrl signal and sends the page's console
 * output to a log category. A page reaches the program by navigating; the navigation itself is
 * refused, so the page stays loaded.
 */
#include "maps/mappage.h"
#include "maps/mapcallbackparser.h"
#include <QLoggingCategory>
#include <QMetaObject>

// Warnings and above are on by default; the debug lines need a logging rule.
Q_LOGGING_CATEGORY(lcMapPage, "rovlane.maps.page", QtWarningMsg)

MapPage::MapPage(QObject *parent) : QWebEnginePage(parent) {}

bool MapPage::acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame)
{
    // Both the prefix test and the signal get the percent-decoded text.
    const QString text = QUrl::fromPercentEncoding(url.toEncoded());
    if (!mapcallbackparser::isCallbackUrl(text, m_prefix))
        return QWebEnginePage::acceptNavigationRequest(url, type, isMainFrame);
    // Queued: the owner may open a modal dialog, which must not run inside the navigation.
    QMetaObject::invokeMethod(this, [this, text] { Q_EMIT callbackUrl(text); }, Qt::QueuedConnection);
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
