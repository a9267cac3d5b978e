#pragma once
// A browser showing the picture page "res\Show.html": page calls wait until the page has loaded.
#include <QStringList>
#include <QWebEngineView>

class PictureBrowser : public QWebEngineView
{
    Q_OBJECT
public:
    PictureBrowser(const QString &programDir, QWidget *parent = nullptr);

    // Loads the page afresh, when the file exists; false when it does not.
    bool loadPage();
    bool isReady() const { return m_ready; }
    // Runs addimg on the page now, or as soon as it has loaded.
    void addImage(const QString &car, const QString &path, const QString &dt, double dn);

Q_SIGNALS:
    void pageReady();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QString m_programDir;
    bool m_ready = false;
    QStringList m_pending;
};
