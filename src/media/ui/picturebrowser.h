#pragma once
// A browser showing the picture page "res\Show.html": page calls wait until the page has loaded.
#include <QStringList>
#include <QWebEngineView>

// A window of the program showing one picture that the picture page opened in a new window.
class PictureWindow : public QWidget
{
    Q_OBJECT
public:
    // Goes with `owner` (a top-level window of its own all the same).
    explicit PictureWindow(QWidget *owner);
    QWebEngineView *view() const { return m_view; }

private:
    QWebEngineView *m_view;
};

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
    // A page call made before the page has loaded would be lost: it waits for the load.
    void runWhenReady(const QString &script);

Q_SIGNALS:
    void pageReady();
    // A picture link of the page opened its window.
    void pictureWindowOpened(PictureWindow *window);

protected:
    void resizeEvent(QResizeEvent *event) override;
    // The page's picture links ask for a new window ("target=_blank").
    QWebEngineView *createWindow(QWebEnginePage::WebWindowType type) override;

private:
    QString m_programDir;
    bool m_ready = false;
    QStringList m_pending;
};
