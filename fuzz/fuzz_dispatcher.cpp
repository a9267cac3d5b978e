// The dispatcher with the real fleet model, fed arbitrary lines. An input that starts with byte
// 0x01 is a program instead: pairs of bytes (group, parent) become group lines, so loops,
// self-parents and long chains come up at once; vehicles then join some of the groups.
// After the lines every walk of the tree runs: end of list, sorting, check states, refresh.
#include "app/dispatcher.h"
#include "core/gbk.h"
#include "fleet/fleetmodel.h"
#include "fleet/vehiclerecord.h"
#include "fuzzsupport.h"
#include "link/loginstate.h"
#include "link/notifysink.h"

namespace {

class NullSink final : public NotifySink
{
public:
    void notify(const QString &, const QString &) override { }
    void appendLog(const QString &) override { }
};

QStringList programLines(fuzzsupport::Bytes &in, QByteArrayView body)
{
    QStringList lines;
    const qsizetype pairs = body.size() / 2;
    for (qsizetype i = 0; i < pairs; ++i) {
        const int group = uint8_t(body[2 * i]);
        const int parent = uint8_t(body[2 * i + 1]);
        lines << QStringLiteral("CS_INFO g%1,g%2,组%1").arg(group).arg(parent);
        if (group % 3 == 0) {
            lines << QStringLiteral("CS_INFO g%1,g%2,组%1,v%3,粤B%3,13800000000,D%3,"
                                    "2024-01-02 03:04:05,12.5,90,100,2,,,113.1,22.2")
                         .arg(group)
                         .arg(parent)
                         .arg(i);
        }
    }
    lines << QStringLiteral("CS_LOGINEND");
    for (qsizetype i = 0; i < pairs; i += 5)
        lines << QStringLiteral(
            "CS_GPSPOS D%1,113.2,22.3,30,180,2024-01-02 03:05:00,1,正常,a,b,c,d,e")
                     .arg(i);
    return lines;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzzsupport::app();
    // One model for the process (its address worker is a thread); every input ends in clear().
    static NullSink sink;
    static LoginState state;
    static FleetModel fleet;
    static Dispatcher dispatcher(&state, &fleet, &sink);
    state = LoginState();
    dispatcher.setCipher(TextCipher(QStringLiteral("mplorva")));

    fuzzsupport::Bytes in(data, size);
    const bool program = in.next() == 0x01;
    const uint8_t flags = in.next();
    fleet.setLoggedIn(true);
    fleet.setUserLevel(flags & 3);
    dispatcher.setParameterQueryPending(flags & 4);

    QStringList lines;
    if (program) {
        lines = programLines(in, in.rest());
    } else {
        for (const QByteArray &raw : in.rest().toByteArray().split('\n'))
            lines << gbk::decode(raw);
    }
    for (const QString &line : lines)
        dispatcher.handleLine(line);

    fleet.endOfList();
    fleet.sortTree();
    fleet.sortVehicles(flags >> 4, flags & 8);
    if (!fleet.topLevel().empty())
        fleet.setCheckState(fleet.topLevel().front(), Qt::Checked);
    (void)fleet.checkedDevices();
    (void)fleet.groupChoices();
    QCoreApplication::sendPostedEvents();
    fleet.clearForRefresh();
    fleet.clear();
    fleet.setLoggedIn(false);
    QCoreApplication::sendPostedEvents();
    return 0;
}
