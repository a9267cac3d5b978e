#pragma once
// The video window "视频播放": four players, the channel and protocol boxes, the history query
// with its recording list, and the player menu.
#include "media/videocontroller.h"

#include <QWidget>
#include <functional>

class QComboBox;
class QDateEdit;
class QFrame;
class QLineEdit;
class QMenu;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QTimeEdit;
class QTreeWidget;

class VideoWindow : public QWidget
{
    Q_OBJECT
public:
    using PlayerFactory = std::function<VideoPlayer *(QWidget *panel)>;
    // What the window asks of the operator through a file dialog (tests answer).
    enum class FileKind { OpenVideo, SaveRecording, SaveSnapshot };
    using FileChooser = std::function<QString(FileKind kind, const QString &folder)>;

    VideoWindow(const QString &programDir, std::function<void(const QString &)> notify,
        PlayerFactory factory = {}, QWidget *parent = nullptr);
    ~VideoWindow() override;

    // "车牌号：" and the device; the protocol box follows the number's length.
    void setVehicle(const QString &plate, const QString &videoNo);
    void setFileChooser(FileChooser chooser) { m_chooser = std::move(chooser); }
    VideoController *controller() const { return m_controller; }
    QWidget *panel(int i) const;
    QTreeWidget *recordingList() const { return m_records; }

    // The player menu's entries ("暂停回放" pauses, "恢复播放" resumes, …).
    enum class PlayerEntry {
        PlayLocalFile,
        SoundOn,
        SoundOff,
        PausePlayback,
        ResumePlayback,
        StopPlayback,
        Snapshot,
        Record,
        StopRecording,
        Talk,
        StopTalk,
        Close,
        CloseAll,
    };
    // The recording list menu's entries.
    enum class RecordingEntry {
        Download,
        StopDownload,
        Play,
        PausePlayback,
        StopPlayback,
        Snapshot
    };
    void runPlayerEntry(PlayerEntry entry);
    void runRecordingEntry(RecordingEntry entry);

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void layoutPlayers();
    void query();
    void showRecordings(const QString &text, const QString &error);
    QString chooseFile(FileKind kind, const QString &folder);
    QString selectedRecording() const;

    QString m_programDir;
    std::function<void(const QString &)> m_notify;
    FileChooser m_chooser;
    VideoController *m_controller = nullptr;
    QComboBox *m_channel;
    QLineEdit *m_plate;
    QSpinBox *m_minutes;
    QComboBox *m_protocol;
    QWidget *m_area;
    QList<QFrame *> m_panels;
    QDateEdit *m_date;
    QTimeEdit *m_start;
    QTimeEdit *m_end;
    QTreeWidget *m_records;
    QProgressBar *m_progress;
    QMenu *m_playerMenu;
    QMenu *m_recordMenu;
};
