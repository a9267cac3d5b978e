#pragma once
// The updater window: picture, heading, progress bar, log, "立即升级" and "取消". The update
// itself runs on a worker thread; this window only shows what it reports.
#include "updater/updatejob.h"

#include <QThread>
#include <QWidget>

class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

class UpdaterWindow : public QWidget
{
    Q_OBJECT
public:
    explicit UpdaterWindow(update::UpdateRequest request, QWidget *parent = nullptr);
    ~UpdaterWindow() override;

    void btnUpdateClick(); // "立即升级"
    QPlainTextEdit *logview() const { return m_log; }
    QProgressBar *progressbar() const { return m_progress; }

Q_SIGNALS:
    // The update thread has finished (the program ends right after). Not sent when the update
    // was refused for a reason an administrator has to act on (no key, a manifest this
    // installation must not install, another updater running): the window then stays with the
    // reason until the operator closes it.
    void done(bool updated);

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void onFinished(bool updated);
    void stopWorker();

    const update::UpdateRequest m_request;
    QProgressBar *m_progress;
    QPlainTextEdit *m_log;
    QLabel *m_notice;
    QPushButton *m_update;
    QPushButton *m_cancel;
    QThread m_thread;
    update::UpdateJob *m_job = nullptr;
    bool m_waitForOperator = false;
};
