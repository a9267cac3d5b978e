#pragma once
// Photographs: the command line, the three entry points with their checks and questions, the
// tasks of the photo capture window and the picture list of the main window. No widgets.
#include <QAbstractTableModel>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <functional>

namespace photo {
// "CS_GETPIC dev,channel,size"; channel from 0.
QString commandLine(const QString &deviceNo, int channel, int size);
// The picture size box: its index, 0 when nothing is selected.
int photoSize(int currentIndex);
QString taskKey(const QString &deviceNo, int channel);
QString taskName(const QString &plate, int channel);
// Absolute when it holds "http:" or "https:" (any case); otherwise the base URL goes in front.
// Every "%addr" (any case) becomes the server address.
QString pictureAddress(
    const QString &address, const QString &baseUrl, const QString &serverAddress);

// The page call addimg(car, path, dt, dn) with its arguments as script literals.
QString addimgScript(const QString &car, const QString &path, const QString &dt, double dn);

inline const QString SinglePrefix = QStringLiteral("确定对“监控列表”中选择车辆，");
inline const QString SelectionPrefix = QStringLiteral("确定对“车辆列表”中选择车辆，");
inline const QString NoVehicle = QStringLiteral("请在监控列表中选择你要操作的车辆！");
} // namespace photo

struct PhotoTarget
{
    QString plate;
    QString deviceNo;
    int cameraCount = 0;
};

// Where a photograph was asked for: the toolbar buttons, or the pop-up menu over the list or
// over the tree.
enum class PhotoEntry { Toolbar, ListMenu, TreeMenu };

// What a photograph request asks of its surroundings (the main window; tests record).
struct PhotoHooks
{
    std::function<bool(const QString &question)> confirm; // the system box, Yes and No
    std::function<bool(const QString &line)> send; // sendLine
    std::function<void(const QString &text)> notify;
    std::function<void(const PhotoTarget &target, int channel)> registerTask;
};

// Single forms take the focused vehicle (none: empty list); the tree form the checked vehicles
// in tree order.
void requestPhoto(PhotoEntry entry, int channel, const QList<PhotoTarget> &targets, int size,
    const PhotoHooks &hooks);

struct PhotoTask
{
    QString name;
    QString key;
    QDateTime start;
    QDateTime finish; // invalid while there is none
    QString status;
    QString address;
};

// The task list of the photo capture window: one row per vehicle and channel.
class PhotoTaskModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Column { Name, Start, Finish, Status, ColumnCount };
    enum Role { TaskRole = Qt::UserRole + 1 };
    using QAbstractTableModel::QAbstractTableModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // New task "命令已下发", or the existing one of the key set to "重新抓拍". Returns its row.
    int registerTask(
        const QString &plate, const QString &deviceNo, int channel, const QDateTime &now);
    // The task of the key, "完成"; nullptr when none (the page is then left alone).
    const PhotoTask *pictureArrived(
        const QString &deviceNo, const QString &address, int channel, const QDateTime &now);
    // The task whose key equals the text gets the status; false when none.
    bool pictureFailed(const QString &keyText, const QString &status, const QDateTime &now);
    const PhotoTask *task(const QString &key) const;

private:
    void changed(int row);
    QList<PhotoTask> m_tasks;
    QHash<QString, int> m_rows;
};

struct PictureEntry
{
    QString name;
    QDateTime taken;
    QDateTime received;
    QString address;
    QString longitude; // empty when the vehicle is not known
    QString latitude;
};

// The picture list `gpspiclist`: entries appended, never removed.
class PictureListModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Column { Name, Received, Address, ColumnCount };
    using QAbstractTableModel::QAbstractTableModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    void append(const PictureEntry &entry);
    const PictureEntry &entry(int row) const { return m_entries.at(row); }

private:
    QList<PictureEntry> m_entries;
};
