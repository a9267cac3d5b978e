/*
 * Accepts monitoring clients over TCP, checks their logins, sends them the groups and vehicles
 * they may see, answers their commands and passes on position batches from the fleet engine. The
 * server owns the listening socket and one session per client; each session cuts incoming bytes
 * into lines, and a login has to succeed before vehicle commands are carried out. The rights
 * worked out at login decide the vehicle list, the commands accepted and the batches forwarded.
 * Replies, lists and positions all leave through one write method, which drops clients that do not
 * read and applies the configured drills, such as garbage lines, split writes or an early close.
 */
#include "server/monitorserver.h"

#include "common/simlog.h"
#include "common/simtext.h"
#include "core/gbk.h"
#include "server/fenceservice.h"
#include "server/mediaservice.h"
#include "simulation/faultdrills.h"
#include "store/simstore.h"

#include <QTcpSocket>
#include <QTimer>

#ifdef Q_OS_UNIX
#include <sys/socket.h>
#endif

namespace {
// Beyond this a connection is not reading: its positions are dropped instead of piling up.
constexpr qint64 MaxBacklogBytes = 32 * 1024 * 1024;
// Beyond this it is dropped: every line it sends adds a reply, and a repeated list request adds
// the whole list. Well above the largest list a reading client is sent in one go.
constexpr qint64 DropBacklogBytes = 2 * MaxBacklogBytes;
// Bounds only the unfinished remainder in the receive buffer, so that a client sending no line end
// cannot make it grow without limit.
constexpr qsizetype MaxLineBytes = 64 * 1024;

// Gives the line without its CRLF, which sendLine adds.
QByteArray replyLine(const char *type, const QString &argument)
{
    return QByteArray(type) + ' ' + gbk::encode(argument);
}

// Parameters a terminal reports before anything was set on it.
QList<QPair<QString, QString>> defaultParams(const FleetEngine &engine, int v)
{
    // Interval and speed limit come from the engine, so they show what is in force now; the others
    // are fixed. CS_QUERYPAR lays the stored values over this list.
    return {
        {QStringLiteral("0001"), QStringLiteral("30")},
        {QStringLiteral("0029"), QString::number(engine.intervalSeconds(v))},
        {QStringLiteral("0028"), QStringLiteral("30")},
        {QStringLiteral("0055"), QString::number(engine.speedLimit(v))},
        {QStringLiteral("0056"), QStringLiteral("10")},
        {QStringLiteral("0057"), QStringLiteral("14400")},
        {QStringLiteral("0058"), QStringLiteral("57600")},
        {QStringLiteral("0059"), QStringLiteral("1200")},
        {QStringLiteral("005C"), QStringLiteral("1800")},
    };
}

// "0056=30;0028=30" or ";0057|4=3840;F0DB|0=01..." into (id, value) pairs; "|4" values are
// hexadecimal numbers except for the photo ids 64 and 65, which the client writes in decimal.
std::optional<QList<QPair<QString, QString>>> parseParams(const QString &text)
{
    // All or nothing: one malformed item rejects the whole text, so a command is not half applied.
    QList<QPair<QString, QString>> items;
    for (const QString &raw : text.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const int eq = raw.indexOf(QLatin1Char('='));
        // Refuses an item without '=' as well as one with nothing before it.
        if (eq <= 0)
            return std::nullopt;
        // Upper case makes "005c" and "005C" the same id for the comparisons and the store.
        QString id = raw.left(eq).trimmed().toUpper();
        QString value = raw.mid(eq + 1).trimmed();
        const int bar = id.indexOf(QLatin1Char('|'));
        if (bar >= 0) {
            const QString length = id.mid(bar + 1);
            id = id.left(bar);
            if (length == QLatin1String("4") && id != QLatin1String("64")
                && id != QLatin1String("65")) {
                bool ok = false;
                // "0057|4=3840" becomes 14400, since 0x3840 is 14400. The 32 bits are then read as
                // signed, so FFFFFFFF is stored as -1.
                const quint32 n = value.toUInt(&ok, 16);
                if (!ok)
                    return std::nullopt;
                value = QString::number(qint32(n));
            }
        }
        // Catches an item such as "|4=10", whose id is empty only after the length has been cut
        // off.
        if (id.isEmpty())
            return std::nullopt;
        items.append({id, value});
    }
    // Text that is empty or holds only semicolons counts as malformed, not as an empty setting.
    if (items.isEmpty())
        return std::nullopt;
    return items;
}
} // namespace

// The session belongs to the server but ends itself: when the socket disconnects it calls
// deleteLater, and the server's QPointer to it turns null.
MonitorSession::MonitorSession(QTcpSocket *socket, MonitorServer *server)
    : QObject(server)
    , m_server(server)
    , m_socket(socket)
{
    // The socket would otherwise stay a child of the listening server; now it is destroyed
    // together with the session that uses it.
    m_socket->setParent(this);
    m_peer = socket->peerAddress().toString() + u':' + QString::number(socket->peerPort());
    // The random drills can be repeated with the same seed only if the client also comes from the
    // same port. The order of draws matters too: the fault drills take the first one, below.
    m_rng.seed(quint32(server->options().seed) ^ quint32(socket->peerPort()));
    const SimOptions &o = server->options();
    // Turns off the joining of small writes in TCP, which would undo the splitting these drills
    // are for.
    if (o.splitWrites || o.faults.byteSlices)
        m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    // A negative value turns this off. Once silent, the session still reads and carries out
    // commands, but write() discards all its output.
    if (o.silentAfterSeconds >= 0) {
        QTimer::singleShot(int(o.silentAfterSeconds * 1000), this, [this] {
            m_silent = true;
            simlog::write(m_peer + QStringLiteral(" drill: silent from now on"));
        });
    }
    connect(m_socket, &QTcpSocket::readyRead, this, &MonitorSession::onReadyRead);
    faultdrills::attach(o.faults, m_socket, this, m_rng(), m_peer);
    connect(m_socket, &QTcpSocket::disconnected, this, [this] {
        simlog::write(m_peer + QStringLiteral(" disconnected"));
        deleteLater();
    });
    simlog::write(m_peer + QStringLiteral(" connected"));
}

// TCP keeps no line borders: a read may hold half a line or many, so bytes are collected in
// m_buffer and only complete lines are handled.
void MonitorSession::onReadyRead()
{
    m_buffer += m_socket->readAll();
    for (;;) {
        const qsizetype end = m_buffer.indexOf('\n');
        if (end < 0)
            break;
        QByteArray line = m_buffer.left(end);
        m_buffer.remove(0, end + 1);
        if (line.endsWith('\r'))
            line.chop(1);
        // Everything from the first zero byte on is cut, so text ended in the C manner is read up
        // to its terminator.
        const qsizetype zero = line.indexOf('\0');
        if (zero >= 0)
            line.truncate(zero);
        if (!line.isEmpty())
            handleLine(line);
        // Handling the line may have closed the connection, and commands left in the buffer must
        // then not be carried out.
        if (m_closing)
            return;
    }
    if (m_buffer.size() > MaxLineBytes) {
        simlog::write(m_peer + QStringLiteral(" sent an over-long line; dropped"));
        m_buffer.clear();
    }
}

void MonitorSession::handleLine(const QByteArray &line)
{
    constexpr qsizetype LoggedBytes = 2000;
    // Masked before it reaches either log, because login lines carry credentials. The session log
    // gets at most 2000 bytes of a line, the command log the whole of it.
    QString logged = simlog::maskCredentials(gbk::decode(line.left(LoggedBytes)));
    if (line.size() > LoggedBytes)
        logged += QStringLiteral("... (%1 bytes)").arg(line.size());
    simlog::write(m_peer + QStringLiteral(" recv ") + logged);
    m_server->commandLog().record(simlog::maskCredentials(gbk::decode(line)));
    static const QByteArray loginPrefix = "$WGX,LOGIN,";
    // This login form has commas where the others have a blank after the type, so it is recognised
    // before the line is split at the blank.
    if (line.startsWith(loginPrefix)) {
        handleLogin("LOGIN", line.mid(loginPrefix.size()).split(','));
        return;
    }
    const qsizetype blank = line.indexOf(' ');
    const QByteArray type = blank < 0 ? line : line.left(blank);
    const QByteArray argument = blank < 0 ? QByteArray() : line.mid(blank + 1).trimmed();
    // Logins, the CS_CONTEST echo and CS_GETLOGINUSER work without a login; anything else is
    // refused until one has succeeded.
    if (type == "CS_RELOGIN" || type == "CS_LOGINGETINFO") {
        handleLogin(type, argument.split(','));
    } else if (type == "CS_CONTEST") {
        sendLine("CS_CONTEST");
    } else if (type == "CS_GETLOGINUSER") {
        // The client names its user after the list; nothing to answer.
    } else if (!m_loggedIn) {
        sendLine(replyLine("SS_INVALID_CMD", QStringLiteral("未登录，命令被拒绝")));
    } else {
        handleCommand(type, argument);
    }
}

// Works out who the client is and what it may see, then sends the list. A refused attempt also
// ends an earlier login on the same connection, so positions stop as well.
void MonitorSession::handleLogin(const QByteArray &kind, const QList<QByteArray> &items)
{
    // CS_LOGINGETINFO skips the forced code and the success reply and goes straight to the list;
    // wrong credentials are still answered with code 1.
    const bool listOnly = kind == "CS_LOGINGETINFO";
    if (!listOnly) {
        // The drill answers before the credentials are looked at, so even a valid user gets the
        // forced code.
        if (const auto code = m_server->forcedLoginCode()) {
            simlog::write(
                m_peer + QStringLiteral(" drill: login answered with code %1").arg(*code));
            m_loggedIn = false;
            sendLine("CS_LOGINREPLAY " + QByteArray::number(*code));
            return;
        }
    }
    std::optional<SimAccount> account;
    // User and password arrive as encrypted hex. With fewer than two items no account is set, and
    // the answer is the same as for a wrong password.
    if (items.size() >= 2) {
        const TextCipher &cipher = m_server->cipher();
        const QString user = cipher.decryptFromHex(QString::fromLatin1(items[0]));
        const QString password = cipher.decryptFromHex(QString::fromLatin1(items[1]));
        account = m_server->store()->accounts().check(user, password);
        if (!account)
            simlog::write(m_peer + QStringLiteral(" login refused for user ") + user);
    }
    if (!account) {
        m_loggedIn = false;
        sendLine("CS_LOGINREPLAY 1");
        return;
    }
    m_account = *account;
    const FleetEngine *engine = m_server->engine();
    // One flag per unit index, true for the user's own unit and those below it, so that a batch
    // can be filtered by a lookup instead of a walk through the tree.
    m_visibleUnits = QList<bool>(engine->unitCount(), false);
    for (int u : engine->subtree(m_account.unitId))
        m_visibleUnits[u] = true;
    // When set, this list of vehicles replaces the unit rule altogether; when not set, the loop
    // below does not run.
    m_assigned = m_server->store()->accounts().assignedVehicles(m_account.name);
    m_assignedDevices.clear();
    for (int v = 0; m_assigned && v < engine->vehicleCount(); ++v) {
        // Assignments are stored by vehicle id while position lines are filtered by device, so the
        // devices are collected here once instead of for every batch.
        if (m_assigned->contains(engine->record(v).id))
            m_assignedDevices.insert(engine->record(v).device.toLatin1());
    }
    simlog::write(m_peer
        + QStringLiteral(" logged in as %1 (level %2)").arg(m_account.name).arg(m_account.level));
    if (!listOnly) {
        sendLine("CS_LOGINREPLAY 2," + QByteArray::number(m_account.level) + ','
            + QByteArray::number(m_account.editFlag));
        // Out now, not after the whole list is built: the client takes it up meanwhile.
        m_socket->flush();
    }
    // From here on deliver() and sendBatch() pass lines to this client.
    m_loggedIn = true;
    sendList();
}

// Groups go first, then the visible vehicles, then the end mark. The line count kept beside each
// block is what write() adds to its total, so it must match the lines in the block.
void MonitorSession::sendList()
{
    const FleetEngine *engine = m_server->engine();
    QByteArray block;
    int lines = 0;
    for (int u : engine->subtree(m_account.unitId)) {
        block += engine->groupLine(u);
        block += "\r\n";
        ++lines;
    }
    // In blocks, each sent at once: a large fleet's list reaches the client while the rest
    // is still being written here.
    constexpr int BlockLines = 2000;
    for (int v = 0; v < engine->vehicleCount(); ++v) {
        if (!canSee(v))
            continue;
        block += engine->vehicleInfoLine(v);
        block += "\r\n";
        if (++lines == BlockLines) {
            write(block, lines);
            m_socket->flush();
            block.clear();
            lines = 0;
        }
    }
    // The end mark is sent even when no vehicle is visible; the + 1 counts it.
    block += "CS_LOGINEND\r\n";
    write(block, lines + 1);
}

// A removed vehicle is hidden from everyone. After that an assignment list decides alone, and
// without one the vehicle's unit must be in the user's subtree; a vehicle with no unit is then
// hidden. The bound check covers a unit index beyond the flags built at login.
bool MonitorSession::canSee(int vehicle) const
{
    const FleetEngine *engine = m_server->engine();
    if (engine->isRemoved(vehicle))
        return false;
    if (m_assigned)
        return m_assigned->contains(engine->record(vehicle).id);
    const int u = engine->vehicleUnitIndex(vehicle);
    return u >= 0 && u < m_visibleUnits.size() && m_visibleUnits[u];
}

// Checks run from general to particular: duty check commands that need no vehicle, then known
// command, visible vehicle, online terminal, and last the command's own parameters. Each refusal
// ends the method, so later branches can rely on a valid v.
void MonitorSession::handleCommand(const QByteArray &type, const QByteArray &argument)
{
    FleetEngine *engine = m_server->engine();
    const QString arg = gbk::decode(argument);
    const QStringList items = arg.split(QLatin1Char(','));
    const QString device = items.value(0).trimmed();

    if (type == "CS_CHECKSTATIONRES") {
        const FleetEngine *e = m_server->engine();
        const int unit = e->unitIndex(m_account.unitId);
        // The raw argument goes on undecoded. An empty result means the answer was accepted, and
        // the client is sent nothing.
        const QByteArray refusal = m_server->dutyChecks().answer(
            m_account.name, unit >= 0 ? e->unit(unit).name : QString(), argument);
        if (!refusal.isEmpty())
            sendLine(refusal);
        return;
    }
    if (type == "CS_CHECKSTATION") {
        sendLine(replyLine("SC_REPLAY",
            type == "CS_CHECKSTATIONRES" ? QStringLiteral("查岗应答已提交")
                                         : QStringLiteral("查岗指令已下发")));
        return;
    }
    // Checked before the device, so an unsupported command is named as such even with a wrong
    // device number. A new command needs an entry here and a branch below; with the entry alone it
    // would get no reply.
    static const QList<QByteArray> known = {"CS_GETDISTANCE", "SS_GPSINTERVAL", "CS_LIMITSPEED",
        "CS_GPRSMSG", "CS_CANCELALARM", "CS_CONFIRMALARM", "CS_GETPIC", "CS_QUERYPAR", "CS_SETPAR",
        "CS_SETPAR_PUB", "CS_SETAREAS"};
    if (!known.contains(type)) {
        sendLine(replyLine("SS_INVALID_CMD", QStringLiteral("不支持的命令:") + gbk::decode(type)));
        return;
    }
    const int v = engine->vehicleIndex(device);
    if (v < 0 || !canSee(v)) {
        // A terminal of another company is as unknown to this user as a missing one.
        sendLine(replyLine("SS_INVALID_CMD", QStringLiteral("无效的终端号:") + device));
        return;
    }
    // Holds references to locals, so it must not be kept for an answer sent after this method
    // returns.
    auto reply
        = [&](const QString &text) { sendLine(replyLine("SC_REPLAY", device + u',' + text)); };
    const bool online = engine->isOnline(v);
    auto number = [&](int index, bool *ok) { return items.value(index).trimmed().toInt(ok); };

    // Stands before the online check on purpose: an alarm can be confirmed while its terminal is
    // offline.
    if (type == "CS_CONFIRMALARM") {
        reply(QStringLiteral("报警已确认"));
        return;
    }
    if (!online) {
        reply(QStringLiteral("终端不在线，命令未能下发"));
        return;
    }
    if (type == "CS_GETDISTANCE") {
        engine->requestReport(v);
        reply(QStringLiteral("定位成功，累计里程") + QString::number(engine->mileage(v), 'f', 1)
            + QStringLiteral("公里"));
    } else if (type == "SS_GPSINTERVAL") {
        // A missing field reads as an empty string, fails the conversion and is refused like a bad
        // number.
        bool ok = false;
        const int seconds = number(1, &ok);
        if (!ok || seconds <= 0) {
            reply(QStringLiteral("回传间隔无效，设置失败"));
            return;
        }
        engine->setIntervalSeconds(v, seconds);
        reply(QStringLiteral("定时回传间隔已设为%1秒").arg(seconds));
    } else if (type == "CS_LIMITSPEED") {
        bool okSpeed = false, okTime = false;
        const int speed = number(1, &okSpeed);
        const int seconds = number(2, &okTime);
        // The speed has to be positive, but a duration of 0 is accepted. Only the speed goes to
        // the engine; the duration is repeated in the reply.
        if (!okSpeed || !okTime || speed <= 0 || seconds < 0) {
            reply(QStringLiteral("超速参数无效，设置失败"));
            return;
        }
        engine->setSpeedLimit(v, speed);
        reply(
            QStringLiteral("超速报警速度%1公里/小时，持续%2秒，设置成功").arg(speed).arg(seconds));
    } else if (type == "CS_GPRSMSG") {
        // The text travels encrypted; the log only notes its length.
        const QString text = m_server->cipher().decryptFromHex(items.value(1));
        simlog::write(m_peer
            + QStringLiteral(" dispatch message of %1 characters to ").arg(text.size()) + device);
        reply(text.isEmpty() ? QStringLiteral("调度短信内容为空")
                             : QStringLiteral("调度短信已送达终端"));
    } else if (type == "CS_CANCELALARM") {
        reply(engine->cancelAlarm(v) ? QStringLiteral("报警已解除")
                                     : QStringLiteral("终端当前无报警"));
    } else if (type == "CS_GETPIC") {
        // Confirms only that the command went out; the picture or its error follows as a separate
        // line when the media service has it.
        reply(QStringLiteral("拍照指令已下发，通道%1").arg(items.value(1).trimmed()));
        if (MediaService *media = m_server->media()) {
            bool okChannel = false, okSize = false;
            const int channel = number(1, &okChannel);
            const int size = number(2, &okSize);
            // A channel or size that is not a number falls back to 0. The session is the context,
            // so a picture that comes due after the client has gone is dropped instead of being
            // sent through a deleted object.
            media->takePicture(v, okChannel ? channel : 0, okSize ? size : 0, this,
                [this](const QByteArray &line) { sendLine(line); });
        }
    } else if (type == "CS_QUERYPAR") {
        // Stored values replace defaults in place and unknown ids are added at the end: a stored
        // 0056=30 is reported instead of 10, in the same position.
        QList<QPair<QString, QString>> params = defaultParams(*engine, v);
        for (const auto &stored : m_server->store()->terminalParams().read(device)) {
            auto it = std::find_if(params.begin(), params.end(),
                [&](const auto &p) { return p.first == stored.first; });
            if (it != params.end())
                it->second = stored.second;
            else
                params.append(stored);
        }
        QStringList parts;
        for (const auto &p : params)
            parts << p.first + u'=' + p.second;
        sendLine(replyLine("SC_PARVALUE", device + u',' + parts.join(QLatin1Char(';'))));
    } else if (type == "CS_SETPAR" || type == "CS_SETPAR_PUB") {
        // Takes all after the first comma, so commas inside the parameter text are kept.
        const auto params = parseParams(arg.section(QLatin1Char(','), 1));
        if (!params) {
            reply(QStringLiteral("参数格式错误，设置失败"));
            return;
        }
        // Interval and speed limit also take effect in the simulation, when they are positive
        // numbers; the other ids are only stored and reported back. The speed limit is accepted
        // with or without leading zeros.
        for (const auto &p : *params) {
            bool ok = false;
            const int n = p.second.toInt(&ok);
            if (ok && n > 0 && p.first == QLatin1String("0029"))
                engine->setIntervalSeconds(v, n);
            if (ok && n > 0 && (p.first == QLatin1String("0055") || p.first == QLatin1String("55")))
                engine->setSpeedLimit(v, n);
        }
        if (!m_server->store()->terminalParams().write(device, *params)) {
            reply(QStringLiteral("参数保存失败"));
            return;
        }
        reply(QStringLiteral("参数设置成功"));
    } else if (type == "CS_SETAREAS") {
        // The ids are joined again with commas, since the argument was split at every comma above.
        // Mode 3 without a third field is answered as the removal of all fences.
        const QString mode = items.value(1).trimmed();
        if (!FenceService(m_server->store()->connectionName())
                 .recordSetAreas(device, mode, items.mid(2).join(QLatin1Char(','))))
            reply(QStringLiteral("围栏指令格式错误"));
        else if (mode == QLatin1String("0"))
            reply(QStringLiteral("围栏设置指令已下发"));
        else if (mode == QLatin1String("3"))
            reply(items.size() > 2 ? QStringLiteral("围栏删除指令已下发")
                                   : QStringLiteral("全部围栏删除指令已下发"));
        else
            reply(QStringLiteral("围栏指令格式错误"));
    }
}

void MonitorSession::sendLine(const QByteArray &line)
{
    write(line + "\r\n", 1);
}

// Serves lines that go to every client, such as those of the duty check; one that has not logged
// in is skipped.
void MonitorSession::deliver(const QByteArray &line)
{
    if (m_loggedIn)
        sendLine(line);
}

void MonitorSession::sendBatch(const FleetBatch &batch)
{
    if (!m_loggedIn || m_closing || m_silent)
        return;
    // A slow client loses the whole batch, counted in m_droppedLines, while replies still go out
    // until the higher limit in write() is reached.
    if (m_socket->bytesToWrite() > MaxBacklogBytes) {
        m_droppedLines += batch.totalLines;
        return;
    }
    // Chunks and line counts are parallel and indexed by unit, as m_visibleUnits is. Units added
    // after this login lie beyond the flags and are not sent.
    for (int u = 0; u < batch.chunks.size() && u < m_visibleUnits.size(); ++u) {
        // With an assignment list every unit's chunk is searched, whether or not the unit is
        // visible, since assigned vehicles may belong to units outside the user's subtree.
        if (m_assigned && batch.lineCounts[u] > 0) {
            int lines = 0;
            const QByteArray kept
                = simtext::linesOfDevices(batch.chunks[u], m_assignedDevices, &lines);
            if (lines > 0)
                write(kept, lines);
        } else if (m_visibleUnits[u] && batch.lineCounts[u] > 0) {
            // The chunk goes out as it is, with no look at single vehicles, which keeps a large
            // fleet cheap for users who see whole units.
            write(batch.chunks[u], batch.lineCounts[u]);
        }
        // write() may have dropped or closed the connection, so the remaining units are pointless.
        if (m_closing)
            return;
    }
}

// Expects whole lines ending in CRLF, with their number in lines. Output is quietly discarded once
// the session is closing, silent or disconnected, so callers need not check first.
void MonitorSession::write(const QByteArray &data, int lines)
{
    if (m_closing || m_silent || m_socket->state() != QAbstractSocket::ConnectedState)
        return;
    if (m_socket->bytesToWrite() > DropBacklogBytes) {
        simlog::write(m_peer
            + QStringLiteral(" does not read (%1 bytes waiting); dropped")
                  .arg(m_socket->bytesToWrite()));
        m_closing = true;
#ifdef Q_OS_UNIX
        // A reset, not a close: what it never read is thrown away at once instead of waiting
        // behind a window that never opens.
        const linger reset {1, 0};
        ::setsockopt(
            int(m_socket->socketDescriptor()), SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
#endif
        // Emits disconnected, which schedules the session for deletion; deleteLater waits for the
        // event loop, so the callers can still return through this object.
        m_socket->abort();
        return;
    }
    const SimOptions &o = m_server->options();
    // With no drill that acts on single lines, the block is written whole and the caller's count
    // is trusted; otherwise the lines are cut apart and counted one by one below.
    if (o.closeAfterLines < 0 && o.garbageEvery <= 0 && !o.splitWrites
        && !o.faults.shapesStream()) {
        m_socket->write(data);
        m_linesSent += lines;
        return;
    }
    qsizetype start = 0;
    while (start < data.size()) {
        // A limit of 10 lets ten lines out and closes before the eleventh, even in the middle of a
        // block; 0 closes before the first. disconnectFromHost still sends what is already queued.
        if (o.closeAfterLines >= 0 && m_linesSent >= o.closeAfterLines) {
            simlog::write(
                m_peer + QStringLiteral(" drill: closing after %1 lines").arg(m_linesSent));
            m_closing = true;
            m_socket->disconnectFromHost();
            return;
        }
        // A remainder without CRLF is treated as one last line, so the loop comes to an end.
        qsizetype end = data.indexOf("\r\n", start);
        end = end < 0 ? data.size() : end + 2;
        if (o.faults.halfLineAfter >= 0 && m_linesSent >= o.faults.halfLineAfter) {
            simlog::write(m_peer + QStringLiteral(" drill: half a line, then the close"));
            faultdrills::writeHalfLineAndClose(m_socket, data.mid(start, end - start));
            m_closing = true;
            return;
        }
        writePiece(data.mid(start, end - start));
        start = end;
        ++m_linesSent;
        if (o.garbageEvery > 0 && m_linesSent % o.garbageEvery == 0)
            writePiece(garbageLine());
        if (o.faults.blankEvery > 0 && m_linesSent % o.faults.blankEvery == 0)
            writePiece(faultdrills::blankLine(m_linesSent / o.faults.blankEvery));
    }
}

// Sends one line in the shape the drills ask for: byte by byte, cut at random, or whole. Slicing
// into bytes takes precedence over random cuts, and a piece of one byte cannot be cut.
void MonitorSession::writePiece(const QByteArray &piece)
{
    if (m_server->options().faults.byteSlices) {
        faultdrills::writeByteByByte(m_socket, piece);
        return;
    }
    if (!m_server->options().splitWrites || piece.size() < 2) {
        m_socket->write(piece);
        return;
    }
    // Cut at up to three random places, each part its own write and segment.
    qsizetype from = 0;
    const int cuts = 1 + int(m_rng() % 3);
    // The condition leaves at least one byte to cut off and keeps the modulus below from being
    // zero.
    for (int i = 0; i < cuts && from < piece.size() - 1; ++i) {
        // Lies between from + 1 and size - 1, so no part is empty. For 10 bytes the first cut
        // falls at 1 to 9; if it falls at 9, the loop stops and the last byte goes out alone.
        const qsizetype at = from + 1 + qsizetype(m_rng() % quint32(piece.size() - from - 1));
        m_socket->write(piece.constData() + from, at - from);
        // Without the flush Qt would gather the parts in its buffer and send them together.
        m_socket->flush();
        from = at;
    }
    m_socket->write(piece.constData() + from, piece.size() - from);
    m_socket->flush();
}

QByteArray MonitorSession::garbageLine()
{
    // Random bytes, but never CR, LF or zero: it must stay one non-empty line.
    QByteArray g;
    // 1 to 80 bytes, each from 1 to 255 before the replacement below.
    const int length = 1 + int(m_rng() % 80);
    for (int i = 0; i < length; ++i) {
        char c = char(1 + m_rng() % 255);
        if (c == '\r' || c == '\n')
            c = '#';
        g += c;
    }
    return g + "\r\n";
}

// The duty check service sends through the callback, which offers each line to every session still
// alive. It is given m_cipher while the members are being initialised, so m_cipher has to be
// declared before m_dutyChecks.
MonitorServer::MonitorServer(
    FleetEngine *engine, SimStore *db, const SimOptions &options, QObject *parent)
    : QObject(parent)
    , m_engine(engine)
    , m_db(db)
    , m_options(options)
    , m_cipher(options.cipherKey)
    , m_dutyChecks(new DutyCheckService(
          m_cipher,
          [this](const QByteArray &line) {
              for (const auto &s : std::as_const(m_sessions)) {
                  // Sessions delete themselves, and their null entries stay in the list until the
                  // next broadcast removes them.
                  if (s)
                      s->deliver(line);
              }
          },
          this))
{
    connect(&m_server, &QTcpServer::newConnection, this, &MonitorServer::onNewConnection);
    connect(engine, &FleetEngine::batchReady, this, &MonitorServer::broadcast);
}

bool MonitorServer::listen(const QHostAddress &address, quint16 port, QString *error)
{
    if (!m_server.listen(address, port)) {
        if (error)
            *error = m_server.errorString();
        return false;
    }
    return true;
}

// Opens the command log, if one is configured, and then starts the duty checks; when the log
// cannot be opened, the checks are not started.
bool MonitorServer::startServices(QString *error)
{
    if (!m_options.commandLog.isEmpty() && !m_commandLog.open(m_options.commandLog, error))
        return false;
    m_dutyChecks->start(m_options.checkStationSeconds);
    return true;
}

quint16 MonitorServer::port() const
{
    return m_server.serverPort();
}

// Gives the code a drill wants for this login, or nothing for the normal check; 2 is the code of a
// successful login and means no drill. The count covers all clients together: with loginCodeOnce
// the first login gets the code, and the second, from whichever client, is checked normally.
std::optional<int> MonitorServer::forcedLoginCode()
{
    ++m_loginCount;
    if (m_options.loginCode == 2)
        return std::nullopt;
    if (m_options.loginCodeOnce && m_loginCount > 1)
        return std::nullopt;
    return m_options.loginCode;
}

void MonitorServer::onNewConnection()
{
    // Takes every waiting connection, as one signal may stand for several.
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        auto *session = new MonitorSession(socket, this);
        m_sessions.append(session);
    }
}

// Hands one batch to all sessions; each decides for itself what its user may see and whether it
// can keep up.
void MonitorServer::broadcast(const FleetBatch &batch)
{
    // Entries of ended sessions are cleared here, so the list does not grow with every connection
    // that has come and gone.
    m_sessions.removeIf([](const QPointer<MonitorSession> &s) { return s.isNull(); });
    for (const auto &s : std::as_const(m_sessions)) {
        if (s)
            s->sendBatch(batch);
    }
}
