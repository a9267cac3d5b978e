#pragma once
// The web page of a map window: catches the page's callback navigations ("maptoclient:",
// "totellvane:"), cancels them and hands the URL on.
#include <QWebEnginePage>

class MapPage : public QWebEnginePage
{
    Q_OBJECT
public:
    explicit MapPage(QObject *parent = nullptr);
    void setCallbackPrefix(const QString &prefix) { m_prefix = prefix; }

Q_SIGNALS:
    // Emitted on the main thread, queued, with the percent-decoded URL.
    void callbackUrl(const QString &url);

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override;
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString &message,
        int lineNumber, const QString &sourceID) override;

private:
    QString m_prefix;
};
