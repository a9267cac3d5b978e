#pragma once
// The client's side of updating: the version a "checkver.txt" states, the background check of
// the update folder, writing the embedded updater and starting it.
#include <QByteArray>
#include <QObject>
#include <QString>

namespace updatecheck {

// The number this build is (the login line carries it too).
constexpr int ClientVersion = 138;

// How this copy gets a newer version: through the updater, which replaces the program file in
// the program folder (a copy in a folder of its own), or from the system's package manager (a
// copy installed from a package: nothing of it is written or replaced by the client).
enum class Route { Updater, PackageManager };

// The route of this process's executable (runsInstalled()).
Route routeOfThisProgram();

// The notice an installed copy shows instead of the updater: with the newer version when one
// was found (version > 0).
QString packageManagerNotice(int version);

// The decimal number formed by all ASCII digits of the text, in order ("1.3.9" -> 139); 0 when
// there are none or they do not fit a 32-bit integer.
int statedVersion(const QByteArray &text);

// Writes the updater carried inside the program to "Update" in the program folder, replacing
// an older one. False when it could not (a running updater may hold the file).
bool writeEmbeddedUpdater(const QString &programDir);

// Starts the updater of the program folder with the update folder and this program's file
// name, without waiting. False (and nothing started) when there is no updater.
bool startUpdater(const QString &programDir, const QString &folderUrl);

} // namespace updatecheck

// The automatic check: fetches "<update address>3g/checkver.txt" on a worker thread and reports
// a newer version on the thread that owns this object. Errors end the check silently.
class UpdateCheck : public QObject
{
    Q_OBJECT
public:
    explicit UpdateCheck(QObject *parent = nullptr);

    // The folder the automatic check reads and hands to the updater.
    static QString checkFolder(const QString &updateAddress)
    {
        return updateAddress + QStringLiteral("3g");
    }

    // Starts a check unless one is running.
    void start(const QString &updateAddress);
    bool running() const { return m_running; }

Q_SIGNALS:
    // Emitted on this object's thread when the folder states a version above ClientVersion.
    void newerVersion(int version, const QString &folderUrl);
    // Emitted on this object's thread when the check is over, with or without a finding.
    void checked(int statedVersion);

private:
    bool m_running = false;
};
