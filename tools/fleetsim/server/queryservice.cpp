/*
 * Answers the HTTP side of the simulator: XML queries, posted records, place names, history,
 * weather, pictures and update files. handleRequest chooses a branch by path; update files go
 * straight to the socket, while the other branches fill one Reply that passes the fault drills and
 * then leaves through a Qt responder. query and post first check the login through credentials,
 * which keeps a shared cache of accepted logins, and both offer the optional record service what
 * they have not settled by then. Fences and markers are kept by a FenceService on the store's own
 * connection. listenOn has to succeed before links are built, because hostForLinks uses the port
 * it records.
 */
#include "server/queryservice.h"

#include "common/simlog.h"
#include "core/gbk.h"
#include "server/mediaservice.h"
#include "server/rawtargetfront.h"
#include "server/recordservice.h"
#include "server/wireform.h"
#include "simulation/cities.h"
#include "simulation/fleetengine.h"

#include <QCryptographicHash>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTcpServer>
#include <QUrlQuery>
#include <cmath>

namespace {
const QByteArray XmlType = "text/xml;charset=GBK";
const QByteArray TextType = "text/plain;charset=GBK";

// Turns a request URL into a log entry: path and query only, with the password value replaced.
// QUrlQuery is edited as a copy, so the request itself keeps its value; the masked item moves to
// the end of the query.
QString maskedUrl(const QUrl &url)
{
    QUrlQuery q(url);
    if (q.hasQueryItem(QStringLiteral("PassWord"))) {
        // Removes repeated PassWord items too, so one masked item stands for them all.
        q.removeAllQueryItems(QStringLiteral("PassWord"));
        q.addQueryItem(QStringLiteral("PassWord"), QStringLiteral("***"));
    }
    QUrl masked = url;
    masked.setQuery(q);
    return masked.toString(QUrl::RemoveScheme | QUrl::RemoveAuthority);
}
} // namespace

QueryService::QueryService(SimStore *db, const QString &cipherKey, QObject *parent)
    : QAbstractHttpServer(parent)
    , m_db(db)
    , m_fences(std::make_unique<FenceService>(db->connectionName()))
    , m_cipher(cipherKey)
{
    // A schema failure is logged and construction goes on, so the queries that need no fence
    // tables can still be answered.
    if (!m_fences->ensureSchema())
        simlog::write(QStringLiteral("fence tables: ") + m_fences->lastError());
}

// Starts two listeners in a fixed order: the inner server first, on a port the system picks, then
// the front, which needs that number to know where to connect. Returns false with the reason in
// error, if given, when either cannot listen.
bool QueryService::listenOn(const QHostAddress &address, quint16 port, QString *error)
{
    // The HTTP server listens on loopback only; the port the clients use is the front's.
    auto *server = new QTcpServer(this);
    if (!server->listen(QHostAddress::LocalHost, 0)) {
        // The text is copied out before the delete, since it comes from the server object.
        if (error)
            *error = server->errorString();
        delete server;
        return false;
    }
    bind(server);
    auto *front = new RawTargetFront(server->serverPort(), this);
    if (!front->listen(address, port)) {
        if (error)
            *error = front->errorString();
        delete front;
        return false;
    }
    // Read back from the front rather than taken from the argument, so a requested port of 0 still
    // yields the real number for the links.
    m_port = front->port();
    return true;
}

// Decrypts the name and password of the query and returns the matching account, or nothing. The
// name is written to user before any check, so a caller gets it for a refused login as well.
std::optional<SimAccount> QueryService::credentials(
    const QHttpServerRequest &request, QString *user)
{
    const QUrlQuery q = request.query();
    const QString name = m_cipher.decryptFromHex(q.queryItemValue(QStringLiteral("UserName")));
    const QString password = m_cipher.decryptFromHex(q.queryItemValue(QStringLiteral("PassWord")));
    if (user)
        *user = name;
    if (name.isEmpty())
        return std::nullopt;
    // Drawn once per process, so the cache keys differ from run to run and mean nothing outside
    // this one.
    static const QByteArray pepper = QByteArray::number(QRandomGenerator::system()->generate64());
    // The cache is keyed by a digest, not by the password itself. The zero byte keeps the two
    // parts apart: without it, name "ab" with password "c" and name "a" with password "bc" would
    // give the same key.
    const QByteArray key = QCryptographicHash::hash(
        pepper + name.toUtf8() + '\0' + password.toUtf8(), QCryptographicHash::Sha256);
    // A hit returns the account as it was when first accepted, without asking the account store.
    if (auto it = m_verified.constFind(key); it != m_verified.constEnd())
        return *it;
    auto account = m_db->accounts().check(name, password);
    if (account) {
        // Bounds the cache by emptying it: at 1001 entries the next new login clears it and
        // becomes the only one. Refused logins are not stored, so they go to the account store
        // each time.
        if (m_verified.size() > 1000)
            m_verified.clear();
        m_verified.insert(key, *account);
    }
    return account;
}

// Returns host and port for absolute links, taken from the first Host header that holds only host
// characters, or loopback with the front's port when there is none.
QString QueryService::hostForLinks(const QHttpServerRequest &request) const
{
    // Links that the client does not rewrite name the host it used to reach us.
    static const QRegularExpression safeHost(QStringLiteral("^[A-Za-z0-9.\\-\\[\\]:]{1,255}$"));
    for (const auto &h : request.headers()) {
        if (h.first.compare("Host", Qt::CaseInsensitive) == 0) {
            const QString host = QString::fromLatin1(h.second).trimmed();
            // A colon means that the port is already there, unless the text ends in a bracket,
            // which is an IPv6 literal without a port. So "fleet:8080" stays as it is, while
            // "fleet" gets the front's port appended.
            if (safeHost.match(host).hasMatch())
                return host.contains(QLatin1Char(':')) && !host.endsWith(QLatin1Char(']'))
                    ? host
                    : host + u':' + QString::number(m_port);
        }
    }
    return QStringLiteral("127.0.0.1:") + QString::number(m_port);
}

// Routes by path, and the order matters: the record service is asked before the address, history
// and picture paths, so a path it claims does not reach them. Returning true tells Qt that the
// request has been dealt with.
bool QueryService::handleRequest(const QHttpServerRequest &request, QTcpSocket *socket)
{
    const QString path = request.url().path();
    // Logged before routing, so requests that end in an error show up too. Any method other than
    // POST is written as GET.
    simlog::write(
        QStringLiteral("http %1 %2")
            .arg(request.method() == QHttpServerRequest::Method::Post ? QStringLiteral("POST")
                                                                      : QStringLiteral("GET"),
                maskedUrl(request.url())));
    // Update files are served on the socket directly and so bypass both the Reply and the fault
    // drills below.
    if (const QString file = updateFileName(path); !file.isEmpty()) {
        serveUpdateFile(m_updateFolder, file, socket);
        return true;
    }
    Reply reply;
    if (path == QLatin1String("/iframe/index/w_cl.php")) {
        // The city comes as raw GBK bytes.
        QString city;
        for (const QByteArray &item :
            request.url().query(QUrl::FullyEncoded).toLatin1().split('&')) {
            if (item.startsWith("city="))
                city = gbk::decode(QByteArray::fromPercentEncoding(item.mid(5)));
        }
        reply = {
            weatherReply(city, QDate::currentDate()), "application/x-javascript;charset=GBK", 200};
    } else if (path == QLatin1String("/dbserver/QueryServer")
        || path == QLatin1String("/dbserver/QueryServer_xy")) {
        reply = query(request);
    } else if (path == QLatin1String("/dbserver/up") || path == QLatin1String("/dbserver/up_xy")) {
        // A missing record service counts as one that declines, and the chain moves on to the next
        // path.
        reply = post(request);
    } else if (auto r = m_records ? m_records->service(path, request) : std::nullopt) {
        reply = {r->body, r->contentType, r->status};
    } else if (path == QLatin1String("/dbserver/getaddr")) {
        reply = address(request, false);
    } else if (path == QLatin1String("/dbserver/getaddr360")) {
        reply = address(request, true);
    } else if (path == QLatin1String("/dbserver/history")) {
        reply = history(request);
    } else if (path.startsWith(QLatin1String("/dbserver/pic/")) && m_media) {
        // 14 is the length of "/dbserver/pic/", so the rest of the path is the picture's name.
        const auto jpeg = m_media->picture(path.mid(14));
        reply = jpeg ? Reply {*jpeg, QByteArrayLiteral("image/jpeg"), 200}
                     : Reply {gbk::encode(QStringLiteral("没有这张图片")), TextType, 404};
    } else {
        reply = {gbk::encode(QStringLiteral("没有这个服务：") + path), TextType, 404};
    }
    // When a drill takes over the reply, nothing more may be written here, or the client would get
    // a second answer.
    if (faultdrills::answerQuery(m_faults, socket, reply.body, reply.contentType, reply.status))
        return true;
    makeResponder(request, socket)
        .write(reply.body, {{QByteArray("Content-Type"), reply.contentType}},
            QHttpServerResponder::StatusCode(reply.status));
    return true;
}

// Qt calls this for a request that handleRequest turns down by returning false. It sends the bare
// status, whereas unknown paths get a 404 with a text from handleRequest.
void QueryService::missingHandler(const QHttpServerRequest &request, QTcpSocket *socket)
{
    makeResponder(request, socket).write(QHttpServerResponder::StatusCode::NotFound);
}

// Answers by QueryNum after the login check. Refusals and unknown numbers still travel as HTTP
// 200; the code inside the envelope tells the client what happened.
QueryService::Reply QueryService::query(const QHttpServerRequest &request)
{
    const QString num = request.query().queryItemValue(QStringLiteral("QueryNum")).trimmed();
    QString user;
    const auto account = credentials(request, &user);
    if (!account) {
        return {wireform::envelope(QStringLiteral("0"), QStringLiteral("用户名或密码错误")),
            XmlType, 200};
    }
    if (num == QLatin1String("Q001")) {
        const QString host = hostForLinks(request);
        const QString addrTemplate
            = QStringLiteral("/dbserver/getaddr?lng=%s&lat=%s&radius=%s&type=%s");
        // A list of pairs rather than a map, because getaddrurl occurs twice and the order has to
        // be kept. The %addr, %port and %s marks are sent literally for the client to fill in, so
        // the strings must not go through arg().
        const QList<QPair<QString, QString>> settings = {
            {QStringLiteral("updata"), QStringLiteral("http://%addr:%port/dbserver/up")},
            {QStringLiteral("serverurladdr"), QStringLiteral("http://%addr:%port/dbserver/")},
            {QStringLiteral("getpositionbyself"),
                QStringLiteral("http://%addr:%port") + addrTemplate},
            {QStringLiteral("historyurl"),
                QStringLiteral("http://%addr:%port/dbserver/history?plate=%s&st=%s&et=%s")},
            {QStringLiteral("getposition"),
                QStringLiteral(
                    "http://%addr:%port/dbserver/getaddr360?x=%s&y=%s&radius=%s&type=%s")},
            // The client keeps these as they are, so they carry the real host.
            {QStringLiteral("getaddrurl"), QStringLiteral("http://") + host + addrTemplate},
            {QStringLiteral("getaddrurl"),
                QStringLiteral("http://") + host + addrTemplate + QStringLiteral("&style=short")},
        };
        // Values are escaped because the URLs contain "&", which would break the XML. The names
        // become tags unescaped, so a new setting needs a valid element name.
        QString extra = QStringLiteral("<Setting>");
        for (const auto &s : settings + RecordService::settings())
            extra += u'<' + s.first + u'>' + wireform::escapeXml(s.second) + QStringLiteral("</")
                + s.first + u'>';
        extra += QStringLiteral("</Setting>");
        return {wireform::envelope(QString(), QStringLiteral("登录成功"), extra), XmlType, 200};
    }
    if (num == QLatin1String("Q022"))
        return {m_fences->fenceList(), XmlType, 200};
    // Plain text instead of an envelope: one alarm kind per line, with CR LF between them and none
    // after the last.
    if (num == QLatin1String("Q013")) {
        return {gbk::encode(FleetEngine::alarmKinds().join(QStringLiteral("\r\n"))), TextType, 200};
    }
    // Asked last, so the numbers handled above cannot be overridden by the record service.
    if (auto r = m_records ? m_records->query(num, request, *account) : std::nullopt)
        return {r->body, r->contentType, r->status};
    return {wireform::envelope(QStringLiteral("-1"), QStringLiteral("不支持的查询：") + num),
        XmlType, 200};
}

// Takes a posted record through method, login and format checks, then stores it by type. Only the
// wrong method gives an HTTP error status here; the other refusals of this method are envelopes
// with code 0.
QueryService::Reply QueryService::post(const QHttpServerRequest &request)
{
    if (request.method() != QHttpServerRequest::Method::Post) {
        return {wireform::envelope(QStringLiteral("0"), QStringLiteral("请用POST提交数据")),
            XmlType, 405};
    }
    QString user;
    const auto account = credentials(request, &user);
    if (!account)
        return {wireform::envelope(QStringLiteral("0"), QStringLiteral("用户名或密码错误")),
            XmlType, 200};
    const QByteArray document = wireform::decodePostBody(request.body());
    QString error;
    const auto parsed = wireform::parsePost(document, &error);
    if (!parsed) {
        simlog::write(QStringLiteral("http post refused: ") + error);
        return {wireform::envelope(QStringLiteral("0"), QStringLiteral("数据格式错误：") + error),
            XmlType, 200};
    }
    const QString type = parsed->type;
    // A user record carries the new password in the clear ("mm"): it is neither logged nor kept.
    static const QRegularExpression password(QStringLiteral("<mm>[^<]*</mm>"));
    // The masked text serves the log and the stored posts, while the fence calls below get the
    // untouched document bytes.
    const QString kept = gbk::decode(document).replace(password, QStringLiteral("<mm>***</mm>"));
    simlog::write(QStringLiteral("http post %1 by %2: %3").arg(type, user, kept));
    if (type == QLatin1String("UT001")) {
        const QString mac = parsed->field(QStringLiteral("mac")).trimmed();
        if (mac.isEmpty())
            return {wireform::envelope(QStringLiteral("0"), QStringLiteral("MAC地址不能为空")),
                XmlType, 200};
        // The login name is passed along with the MAC entry. Added and Duplicate answer at once;
        // Failed leaves the switch for the shared "save failed" reply below it.
        switch (m_db->accounts().registerMac(mac, parsed->field(QStringLiteral("cname")).trimmed(),
            parsed->field(QStringLiteral("uname")).trimmed(), user)) {
        case AccountStore::MacResult::Added:
            return {wireform::envelope(QStringLiteral("1"), QStringLiteral("MAC地址添加成功")),
                XmlType, 200};
        case AccountStore::MacResult::Duplicate:
            return {wireform::envelope(QStringLiteral("0"), QStringLiteral("该MAC地址已经登记")),
                XmlType, 200};
        case AccountStore::MacResult::Failed:
            break;
        }
        return {wireform::envelope(QStringLiteral("0"), QStringLiteral("保存失败")), XmlType, 200};
    }
    // The post is recorded only once the record service has accepted the type; otherwise the
    // branches below record it, which avoids a double entry.
    if (auto r = m_records ? m_records->post(*parsed, request, *account) : std::nullopt) {
        m_db->logs().addPost(type, user, kept);
        return {r->body, r->contentType, r->status};
    }
    // These two lists are the gate for the remaining types, and deletes also selects the wording
    // of the final reply. U021, U022 and UT003 must stay listed although they have their own
    // branch, since the gate comes first and would refuse them.
    static const QStringList saves = {QStringLiteral("U001"), QStringLiteral("U002"),
        QStringLiteral("U003"), QStringLiteral("U021"), QStringLiteral("UT003")};
    static const QStringList deletes
        = {QStringLiteral("U005"), QStringLiteral("U006"), QStringLiteral("U022")};
    if (!saves.contains(type) && !deletes.contains(type))
        return {
            wireform::envelope(QStringLiteral("0"), QStringLiteral("不支持的操作类型：") + type),
            XmlType, 200};
    // Fences and markers are recorded as posts and then applied; the reply is the fence service's
    // own result.
    if (type == QLatin1String("U021") || type == QLatin1String("U022")
        || type == QLatin1String("UT003")) {
        m_db->logs().addPost(type, user, kept);
        return {type == QLatin1String("U021")   ? m_fences->saveFence(document, user)
                : type == QLatin1String("U022") ? m_fences->deleteFence(document)
                                                : m_fences->saveMarker(document, user),
            XmlType, 200};
    }
    // For the types left, the recorded post is all that is stored here, so a failure to write it
    // is reported to the client as a failed save.
    if (!m_db->logs().addPost(type, user, kept))
        return {wireform::envelope(QStringLiteral("0"), QStringLiteral("保存失败")), XmlType, 200};
    return {wireform::envelope(QStringLiteral("1"),
                deletes.contains(type) ? QStringLiteral("删除成功") : QStringLiteral("保存成功")),
        XmlType, 200};
}

// Turns a coordinate into a place text, or into the bare city name with style=short. With
// sixtieths set, x and y are in units of 1/360000 degree: 41868000 becomes 116.3.
QueryService::Reply QueryService::address(const QHttpServerRequest &request, bool sixtieths)
{
    const QUrlQuery q = request.query();
    bool okLon = false, okLat = false;
    double lon = q.queryItemValue(sixtieths ? QStringLiteral("x") : QStringLiteral("lng"))
                     .toDouble(&okLon);
    double lat = q.queryItemValue(sixtieths ? QStringLiteral("y") : QStringLiteral("lat"))
                     .toDouble(&okLat);
    if (sixtieths) {
        lon /= 360000.0;
        lat /= 360000.0;
    }
    if (!okLon || !okLat || !std::isfinite(lon) || !std::isfinite(lat) || lon < -180 || lon > 180
        || lat < -90 || lat > 90)
        return {gbk::encode(QStringLiteral("坐标参数错误")), TextType, 400};
    double km = 0;
    const int city = simgeo::nearestCity(lon, lat, &km);
    // Beyond 300 from the nearest city the place counts as unknown, still with status 200; exactly
    // 300 gets a name.
    if (km > 300)
        return {gbk::encode(QStringLiteral("未知位置")), TextType, 200};
    if (q.queryItemValue(QStringLiteral("style")) == QLatin1String("short"))
        return {gbk::encode(QString::fromUtf8(simgeo::cities()[city].name)), TextType, 200};
    return {gbk::encode(simgeo::placeText(lon, lat)), TextType, 200};
}

// Splits the raw query by hand instead of using QUrlQuery, which would read the bytes as UTF-8.
// Only the plate is required; a missing st or et is passed on as an empty string.
QueryService::Reply QueryService::history(const QHttpServerRequest &request)
{
    // Items are percent-decoded to bytes and read as GBK: the plate arrives in the client's code
    // page.
    QString plate, start, end;
    const QByteArray query = request.url().query(QUrl::FullyEncoded).toLatin1();
    for (const QByteArray &item : query.split('&')) {
        const qsizetype eq = item.indexOf('=');
        if (eq < 0)
            continue;
        const QByteArray name = item.left(eq);
        // "+" becomes a space before percent-decoding, so an encoded plus survives: "a+b%2Bc"
        // gives "a b+c". In the other order both would turn into spaces.
        const QString value
            = gbk::decode(QByteArray::fromPercentEncoding(item.mid(eq + 1).replace('+', ' ')));
        if (name == "plate")
            plate = value;
        else if (name == "st")
            start = value;
        else if (name == "et")
            end = value;
    }
    if (plate.trimmed().isEmpty())
        return {gbk::encode(QStringLiteral("车牌参数错误")), TextType, 400};
    return {m_fences->history(plate, start, end), XmlType, 200};
}
