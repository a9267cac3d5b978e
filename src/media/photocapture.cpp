/*
 * Asks devices for photos and tracks the answers. requestPhoto checks and confirms a request,
 * sends one command per vehicle through the hooks and registers a task for each one sent.
 * PhotoTaskModel keeps one row per device and channel, found by the key from photo::taskKey, and
 * pictureArrived or pictureFailed later completes that row; a result whose key was not registered
 * changes nothing. PictureListModel is a plain growing list of pictures. The remaining helpers
 * build the command text, the picture's address and the page script.
 */
#include "media/photocapture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

namespace photo {

QString commandLine(const QString &deviceNo, int channel, int size)
{
    return QStringLiteral("CS_GETPIC ") + deviceNo + u',' + QString::number(channel) + u','
        + QString::number(size);
}

// An index of -1, as Qt gives for a combo box without a selection, becomes size 0.
int photoSize(int currentIndex)
{
    return currentIndex < 0 ? 0 : currentIndex;
}

QString taskKey(const QString &deviceNo, int channel)
{
    return deviceNo + u'_' + QString::number(channel);
}

// Channels count from 0 in keys and commands but from 1 in names: channel 0 of plate X shows as
// "X_1路".
QString taskName(const QString &plate, int channel)
{
    return plate + u'_' + QString::number(channel + 1) + QStringLiteral("路");
}

// With baseUrl "%addr/p/", address "a.jpg" and server "host" the result is "host/p/a.jpg". An
// address that already contains "http:" or "https:" gets no base, but a %addr in it is still
// replaced.
QString pictureAddress(const QString &address, const QString &baseUrl, const QString &serverAddress)
{
    static const QRegularExpression absolute(
        QStringLiteral("https?:"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression placeholder(
        QStringLiteral("%addr"), QRegularExpression::CaseInsensitiveOption);
    QString full = address.contains(absolute) ? address : baseUrl + address;
    // A replacement text is taken literally: no "\1" or "$" surprises from the address.
    QString out;
    qsizetype from = 0;
    for (auto it = placeholder.globalMatch(full); it.hasNext();) {
        const auto m = it.next();
        out += QStringView(full).mid(from, m.capturedStart() - from);
        out += serverAddress;
        from = m.capturedEnd();
    }
    out += QStringView(full).mid(from);
    return out;
}

QString addimgScript(const QString &car, const QString &path, const QString &dt, double dn)
{
    // JSON literals: quotes, backslashes and line breaks in a plate or address stay text.
    const QJsonArray args {car, path, dt, dn};
    const QString list = QString::fromUtf8(QJsonDocument(args).toJson(QJsonDocument::Compact));
    // The compact array ["X","p","t",2] loses its outer brackets and becomes the argument list:
    // addimg("X","p","t",2).
    return QStringLiteral("addimg(") + list.mid(1, list.size() - 2) + u')';
}

} // namespace photo

void requestPhoto(PhotoEntry entry, int channel, const QList<PhotoTarget> &targets, int size,
    const PhotoHooks &hooks)
{
    // The tree menu acts on all targets, any other entry on the first one alone, which is why the
    // empty check below must come before targets.first().
    const bool selection = entry == PhotoEntry::TreeMenu;
    if (!selection && targets.isEmpty()) {
        hooks.notify(photo::NoVehicle);
        return;
    }
    if (entry == PhotoEntry::Toolbar && targets.first().cameraCount <= 0) {
        hooks.notify(QStringLiteral("车辆：") + targets.first().plate + QStringLiteral(" 不支持 ")
            + QString::number(channel + 1) + QStringLiteral(" 路摄像头"));
        return;
    }
    const QString prefix = selection ? photo::SelectionPrefix : photo::SinglePrefix;
    if (!hooks.confirm(prefix + QStringLiteral("执行拍照操作吗？")))
        return;
    const QString ending
        = selection ? QStringLiteral(",拍照命令已发送成功") : QStringLiteral(",拍照命令发送成功");
    const QList<PhotoTarget> chosen = selection ? targets : targets.mid(0, 1);
    for (const PhotoTarget &t : chosen) {
        // A command that could not be sent leaves no task and no message, and the loop goes on
        // with the next vehicle.
        if (!hooks.send(photo::commandLine(t.deviceNo, channel, size)))
            continue;
        hooks.registerTask(t, channel);
        hooks.notify(QStringLiteral("车辆:") + t.plate + ending);
    }
}

// ---- PhotoTaskModel

int PhotoTaskModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_tasks.size());
}

int PhotoTaskModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant PhotoTaskModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_tasks.size())
        return {};
    const PhotoTask &t = m_tasks.at(index.row());
    if (role == TaskRole)
        return t.key;
    if (role != Qt::DisplayRole)
        return {};
    switch (index.column()) {
    case Name:
        return t.name;
    case Start:
        return t.start.toString(QStringLiteral("hh:mm:ss"));
    case Finish:
        return t.finish.isValid() ? t.finish.toString(QStringLiteral("hh:mm:ss"))
                                  : QStringLiteral("00:00:00");
    case Status:
        return t.status;
    default:
        return {};
    }
}

QVariant PhotoTaskModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    static const char *const names[] = {"车牌", "开始时间", "完成时间", "状态"};
    return section >= 0 && section < ColumnCount ? QString::fromUtf8(names[section]) : QVariant();
}

void PhotoTaskModel::changed(int row)
{
    Q_EMIT dataChanged(index(row, 0), index(row, ColumnCount - 1));
}

// A repeated request for the same device and channel reuses its row: only the status changes,
// while start, finish and address keep their old values. m_rows holds row numbers, which stay
// right because tasks are only appended here.
int PhotoTaskModel::registerTask(
    const QString &plate, const QString &deviceNo, int channel, const QDateTime &now)
{
    const QString key = photo::taskKey(deviceNo, channel);
    if (const auto it = m_rows.constFind(key); it != m_rows.cend()) {
        m_tasks[*it].status = QStringLiteral("重新抓拍");
        changed(*it);
        return *it;
    }
    const int row = int(m_tasks.size());
    beginInsertRows({}, row, row);
    m_tasks.append(
        {photo::taskName(plate, channel), key, now, {}, QStringLiteral("命令已下发"), {}});
    // The key goes in before endInsertRows announces the row, so a slot reacting to the insertion
    // can already look the task up.
    m_rows.insert(key, row);
    endInsertRows();
    return row;
}

// The returned pointer refers into m_tasks, so use it before the next registerTask, whose append
// may move the entries. Null means that no such task was registered.
const PhotoTask *PhotoTaskModel::pictureArrived(
    const QString &deviceNo, const QString &address, int channel, const QDateTime &now)
{
    const auto it = m_rows.constFind(photo::taskKey(deviceNo, channel));
    if (it == m_rows.cend())
        return nullptr;
    PhotoTask &t = m_tasks[*it];
    t.status = QStringLiteral("完成");
    t.finish = now;
    t.address = address;
    changed(*it);
    return &t;
}

// keyText must have the form taskKey builds, for example "123_0" for device 123 and channel 0. The
// address is not touched, so that of an earlier picture survives a later failure.
bool PhotoTaskModel::pictureFailed(
    const QString &keyText, const QString &status, const QDateTime &now)
{
    const auto it = m_rows.constFind(keyText);
    if (it == m_rows.cend())
        return false;
    m_tasks[*it].status = status;
    m_tasks[*it].finish = now;
    changed(*it);
    return true;
}

const PhotoTask *PhotoTaskModel::task(const QString &key) const
{
    const auto it = m_rows.constFind(key);
    return it == m_rows.cend() ? nullptr : &m_tasks.at(*it);
}

// ---- PictureListModel

int PictureListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_entries.size());
}

int PictureListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant PictureListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_entries.size() || role != Qt::DisplayRole)
        return {};
    const PictureEntry &e = m_entries.at(index.row());
    switch (index.column()) {
    case Name:
        return e.name;
    case Received:
        return e.received.toString(QStringLiteral("hh:mm:ss"));
    case Address:
        return e.address;
    default:
        return {};
    }
}

QVariant PictureListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    static const char *const names[] = {"车牌", "时间", "地址"};
    return section >= 0 && section < ColumnCount ? QString::fromUtf8(names[section]) : QVariant();
}

void PictureListModel::append(const PictureEntry &entry)
{
    // The new row's number is the old size, and beginInsertRows must come before the list grows so
    // that attached views stay in step.
    const int row = int(m_entries.size());
    beginInsertRows({}, row, row);
    m_entries.append(entry);
    endInsertRows();
}
