/*
 * Turns the fleetsim command line into checked settings, written straight into the fields of a
 * SimOptions. The options are declared first, Qt splits the arguments, and then the values are
 * converted one after another until the first bad one ends the run. Numeric options that are left
 * out keep the value their field was initialised with, so those defaults live in the struct. The
 * fault drills declare and read their own options but share this parser. Nothing is printed here:
 * text and exit code go back to the caller, for help as well as for errors.
 */
#include "simoptions.h"

#include "updater/manifest/releasemanifest.h"

#include <QCommandLineParser>
#include <QFile>

// Fields are filled as the checks go along, so after a false return the object holds a mix of new
// values and defaults, possibly the refused value too, and must not be used. Both pointers must be
// valid, since the help and failure paths write through them; on success neither is touched.
bool SimOptions::parse(const QStringList &arguments, QString *message, int *exitCode)
{
    QCommandLineParser p;
    p.setApplicationDescription(QStringLiteral(
        "Simulates the monitoring server (TCP lines) and the query service (HTTP/XML) of the\n"
        "vehicle-tracking service with a moving demo fleet kept in SQLite.\n"
        "Port 0 picks a free port; the ports in use are printed as monitor-port=N and "
        "query-port=N."));
    // An ordinary option that is checked by hand after parsing, so help comes back as text with
    // exit code 0 and the process is not ended from in here.
    const QCommandLineOption help(
        {QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("Show this help."));
    // The defaults named in these descriptions are help text only. The parser is given no default
    // values, so the one that counts is the initialiser in SimOptions (here monitorPort = 7101),
    // and the two have to be changed together.
    const QCommandLineOption monitorPortOpt(QStringLiteral("monitor-port"),
        QStringLiteral("TCP port of the monitoring server (default 7101)."), QStringLiteral("N"));
    const QCommandLineOption queryPortOpt(QStringLiteral("query-port"),
        QStringLiteral("HTTP port of the query service (default 30001)."), QStringLiteral("N"));
    const QCommandLineOption videoPortOpt(QStringLiteral("video-port"),
        QStringLiteral("HTTP port of the video service stand-in (default 17891)."),
        QStringLiteral("N"));
    const QCommandLineOption pictureErrorOpt(QStringLiteral("picture-error-every"),
        QStringLiteral("Answer every Nth photograph with SC_GETPIC_ERROR (default 6; 0 never)."),
        QStringLiteral("N"));
    const QCommandLineOption pictureDelayOpt(QStringLiteral("picture-delay-ms"),
        QStringLiteral("Milliseconds from CS_GETPIC to the picture (default 1500)."),
        QStringLiteral("MS"));
    const QCommandLineOption listenOpt(QStringLiteral("listen"),
        QStringLiteral("Address to listen on (default 127.0.0.1; 0.0.0.0 for all)."),
        QStringLiteral("ADDR"));
    const QCommandLineOption dbOpt(QStringLiteral("db"),
        QStringLiteral("SQLite database file, seeded when new (default fleetsim.sqlite)."),
        QStringLiteral("FILE"));
    const QCommandLineOption logOpt(QStringLiteral("log"),
        QStringLiteral("Write the log (every received line) to FILE instead of stderr."),
        QStringLiteral("FILE"));
    const QCommandLineOption vehiclesOpt(QStringLiteral("vehicles"),
        QStringLiteral("Vehicles of a newly seeded fleet (default 60)."), QStringLiteral("N"));
    const QCommandLineOption periodOpt(QStringLiteral("period"),
        QStringLiteral("Reporting period of each vehicle in seconds (default 5)."),
        QStringLiteral("SECONDS"));
    const QCommandLineOption historyOpt(QStringLiteral("history-interval"),
        QStringLiteral("Least seconds between stored history rows of a vehicle (default 10)."),
        QStringLiteral("SECONDS"));
    const QCommandLineOption historyHoursOpt(QStringLiteral("history-hours"),
        QStringLiteral("A newly seeded fleet starts with HOURS of history before now, driven as "
                       "it drives live: trips, deliveries, the night's rest (default 0)."),
        QStringLiteral("HOURS"));
    // With no value name this is a plain switch, asked about with isSet alone. A separate word
    // after it counts as a positional argument and is refused below.
    const QCommandLineOption noOutagesOpt(QStringLiteral("no-outages"),
        QStringLiteral("Vehicles never drop offline by chance (the ones listed offline still come "
                       "back)."));
    const QCommandLineOption seedOpt(QStringLiteral("seed"),
        QStringLiteral("Random seed: the same seed gives the same fleet and first positions."),
        QStringLiteral("N"));
    const QCommandLineOption keyOpt(QStringLiteral("cipher-key"),
        QStringLiteral("Text cipher key shared with the client (default mplorva)."),
        QStringLiteral("K"));
    const QCommandLineOption silentOpt(QStringLiteral("silent-after"),
        QStringLiteral("Drill: send nothing more on a connection N seconds after it opened."),
        QStringLiteral("N"));
    const QCommandLineOption closeOpt(QStringLiteral("close-after-lines"),
        QStringLiteral("Drill: close a connection after sending it N lines."), QStringLiteral("N"));
    const QCommandLineOption splitOpt(QStringLiteral("split-writes"),
        QStringLiteral("Drill: split the lines sent across writes at random byte positions."));
    const QCommandLineOption garbageOpt(QStringLiteral("garbage-every"),
        QStringLiteral("Drill: send a line of garbage after every N lines."), QStringLiteral("N"));
    const QCommandLineOption loginCodeOpt(QStringLiteral("login-code"),
        QStringLiteral("Drill: answer logins with code C (1 or 3) instead of checking them."),
        QStringLiteral("C"));
    const QCommandLineOption loginOnceOpt(QStringLiteral("login-code-once"),
        QStringLiteral("Drill: only the first login of the process gets the --login-code."));
    const QCommandLineOption alarmEveryOpt(QStringLiteral("alarm-every"),
        QStringLiteral("Mean seconds between random alarms of one vehicle (default 7200)."),
        QStringLiteral("SECONDS"));
    const QCommandLineOption alarmDrillOpt(QStringLiteral("alarm-drill"),
        QStringLiteral(
            "Drill: every second N vehicles raise a fresh alarm (every kind in turn) and "
            "report at once."),
        QStringLiteral("N"));
    const QCommandLineOption parkMaxOpt(QStringLiteral("park-max"),
        QStringLiteral("Drill: a parked vehicle starts its next trip (and its driver swipes the "
                       "card) within SECONDS."),
        QStringLiteral("SECONDS"));
    const QCommandLineOption checkStationOpt(QStringLiteral("check-station-every"),
        QStringLiteral("Send every logged-in operator a duty check (SC_CHECKSTATION) every N "
                       "seconds."),
        QStringLiteral("SECONDS"));
    const QCommandLineOption commandLogOpt(QStringLiteral("command-log"),
        QStringLiteral("Append every received line (credentials masked) to FILE, one per line."),
        QStringLiteral("FILE"));
    // Options have to be added before p.parse runs, or the parser reports them as unknown.
    // Splitting them over several calls makes no difference to parsing.
    p.addOptions({alarmEveryOpt, alarmDrillOpt, parkMaxOpt, checkStationOpt, commandLogOpt});
    const QCommandLineOption updateDirOpt(QStringLiteral("update-dir"),
        QStringLiteral("Folder served as the update folder (checkver.txt and program files)."),
        QStringLiteral("DIR"));
    const QCommandLineOption updateCutOpt(QStringLiteral("update-cut-after"),
        QStringLiteral(
            "Drill: close program file downloads after N bytes (full length announced)."),
        QStringLiteral("N"));
    const QCommandLineOption updateKeyOpt(QStringLiteral("update-key"),
        QStringLiteral("Sign a release manifest for each program file of the update folder "
                       "that has none, with the Ed25519 private key (PEM) in FILE."),
        QStringLiteral("FILE"));
    p.addOptions({updateDirOpt, updateCutOpt, updateKeyOpt});
    p.addOptions({help, monitorPortOpt, queryPortOpt, listenOpt, dbOpt, logOpt, vehiclesOpt,
        periodOpt, historyOpt, historyHoursOpt, noOutagesOpt, seedOpt, keyOpt, silentOpt, closeOpt,
        splitOpt, garbageOpt, loginCodeOpt, loginOnceOpt});
    // The drill options must join this same parser, because faultdrills::read looks them up in it
    // by name later.
    p.addOptions(faultdrills::options());
    p.addOptions({videoPortOpt, pictureErrorOpt, pictureDelayOpt});

    // Returns false so that each check can end with "return fail(...)". A stray word foo gives
    // "fleetsim: unexpected argument foo" and a line end, with exit code 2, which sets errors
    // apart from help with its 0.
    auto fail = [&](const QString &text) {
        *message = QStringLiteral("fleetsim: ") + text + QStringLiteral("\n");
        *exitCode = 2;
        return false;
    };
    // parse, unlike process, leaves the program running on an error. An unknown option or a
    // missing value is caught here, before help is looked at, so --help next to a misspelt option
    // yields the error.
    if (!p.parse(arguments))
        return fail(p.errorText());
    // Comes before the values are checked, so "--help --vehicles 0" still shows the help.
    if (p.isSet(help)) {
        *message = p.helpText();
        *exitCode = 0;
        return false;
    }
    if (!p.positionalArguments().isEmpty())
        return fail(QStringLiteral("unexpected argument ") + p.positionalArguments().first());

    // The three converters below share one contract: an absent option succeeds and leaves *out
    // alone, and a bad value fails without writing *out.
    auto port = [&](const QCommandLineOption &o, quint16 *out) {
        if (!p.isSet(o))
            return true;
        bool ok = false;
        const uint v = p.value(o).toUInt(&ok);
        // The range has to be checked before the cast: 70000 is a valid uint but would wrap to
        // 4464 as a quint16. Negative text already fails in toUInt, and 0 passes because it asks
        // for a free port.
        if (!ok || v > 65535)
            return false;
        *out = quint16(v);
        return true;
    };
    auto integer = [&](const QCommandLineOption &o, int min, int *out) {
        if (!p.isSet(o))
            return true;
        bool ok = false;
        const int v = p.value(o).toInt(&ok);
        if (!ok || v < min)
            return false;
        *out = v;
        return true;
    };
    // Same contract for fractions. With a minimum of 0.01, "0.5" is stored and "0.005" fails.
    auto number = [&](const QCommandLineOption &o, double min, double *out) {
        if (!p.isSet(o))
            return true;
        bool ok = false;
        const double v = p.value(o).toDouble(&ok);
        if (!ok || v < min)
            return false;
        *out = v;
        return true;
    };
    if (!port(monitorPortOpt, &monitorPort))
        return fail(QStringLiteral("--monitor-port needs a port number 0-65535"));
    if (!port(queryPortOpt, &queryPort))
        return fail(QStringLiteral("--query-port needs a port number 0-65535"));
    if (!port(videoPortOpt, &videoPort))
        return fail(QStringLiteral("--video-port needs a port number 0-65535"));
    if (!integer(pictureErrorOpt, 0, &pictureErrorEvery))
        return fail(QStringLiteral("--picture-error-every needs a number from 0"));
    if (!integer(pictureDelayOpt, 0, &pictureDelayMs))
        return fail(QStringLiteral("--picture-delay-ms needs a number from 0"));
    // setAddress only understands literal IP addresses and does no name lookup, so a host name is
    // refused. The isSet test keeps the loopback default when the option is absent.
    if (p.isSet(listenOpt) && !listenAddress.setAddress(p.value(listenOpt)))
        return fail(QStringLiteral("--listen needs an IP address"));
    if (p.isSet(dbOpt))
        dbFile = p.value(dbOpt);
    // Tested after the override, so it catches an option given with an empty value.
    if (dbFile.isEmpty())
        return fail(QStringLiteral("--db needs a file name"));
    // Assigned without isSet: an absent option yields an empty string, which is also the field's
    // own default.
    logFile = p.value(logOpt);
    // The helper knows only a lower bound, so the upper one is tested on the stored value. 200001
    // is thus already in vehicles when parse fails.
    if (!integer(vehiclesOpt, 1, &vehicles) || vehicles > 200000)
        return fail(QStringLiteral("--vehicles needs a number from 1 to 200000"));
    if (!number(periodOpt, 0.01, &periodSeconds))
        return fail(QStringLiteral("--period needs at least 0.01 seconds"));
    if (!number(historyOpt, 0, &historySeconds))
        return fail(QStringLiteral("--history-interval needs a number of seconds"));
    // 24 * 31 is 744 hours, the limit named in the message, so change both together. Exactly 744
    // is accepted.
    if (!number(historyHoursOpt, 0, &historyHours) || historyHours > 24 * 31)
        return fail(QStringLiteral("--history-hours needs a number of hours up to 744"));
    // The switch is negative and the field positive, hence the inversion.
    outages = !p.isSet(noOutagesOpt);
    if (p.isSet(seedOpt)) {
        bool ok = false;
        // Converted separately because the seed uses the full unsigned 64-bit range, beyond what
        // the integer helper can hold. A minus sign or a fraction makes the conversion fail.
        seed = p.value(seedOpt).toULongLong(&ok);
        if (!ok)
            return fail(QStringLiteral("--seed needs a whole number"));
    }
    if (p.isSet(keyOpt))
        cipherKey = p.value(keyOpt);
    if (cipherKey.isEmpty())
        return fail(QStringLiteral("--cipher-key must not be empty"));
    // 0 is a real setting here; the drill is off only while the field keeps its initial -1.
    if (!number(silentOpt, 0, &silentAfterSeconds))
        return fail(QStringLiteral("--silent-after needs a number of seconds"));
    if (!integer(closeOpt, 1, &closeAfterLines))
        return fail(QStringLiteral("--close-after-lines needs a positive number"));
    splitWrites = p.isSet(splitOpt);
    // An explicit 0 is refused although the field starts at 0; leaving the option out is the way
    // to keep the drill off.
    if (!integer(garbageOpt, 1, &garbageEvery))
        return fail(QStringLiteral("--garbage-every needs a positive number"));
    if (p.isSet(loginCodeOpt)) {
        if (!integer(loginCodeOpt, 0, &loginCode))
            return fail(QStringLiteral("--login-code needs a code such as 1 or 3"));
    }
    updateDir = p.value(updateDirOpt);
    // 0 is allowed and differs from the -1 that stays when the option is absent.
    if (!integer(updateCutOpt, 0, &updateCutAfter))
        return fail(QStringLiteral("--update-cut-after needs a number of bytes"));
    // The key is loaded and tried at start-up, so an unreadable or wrong file stops the program
    // with a message before any manifest has to be signed.
    if (p.isSet(updateKeyOpt)) {
        QFile key(p.value(updateKeyOpt));
        if (!key.open(QIODevice::ReadOnly))
            return fail(QStringLiteral("--update-key: ") + key.errorString());
        // Reads at most 16384 bytes; anything beyond that is ignored.
        updateSigningKey = key.read(16384);
        // The public key itself is not kept. An empty result just shows that none could be derived
        // from these bytes.
        if (update::ed25519PublicKeyOf(updateSigningKey).isEmpty())
            return fail(QStringLiteral("--update-key needs an Ed25519 private key in PEM"));
    }
    loginCodeOnce = p.isSet(loginOnceOpt);
    // The once switch only limits a code that was chosen, so it is refused without one.
    if (loginCodeOnce && !p.isSet(loginCodeOpt))
        return fail(QStringLiteral("--login-code-once needs --login-code"));
    QString drillError;
    // The drill reader names the offending option in its own message; fail adds just the program
    // prefix and the line end.
    if (!faultdrills::read(p, &faults, &drillError))
        return fail(drillError);
    if (!number(alarmEveryOpt, 1, &alarmEverySeconds))
        return fail(QStringLiteral("--alarm-every needs at least 1 second"));
    if (!integer(alarmDrillOpt, 0, &alarmDrill))
        return fail(QStringLiteral("--alarm-drill needs a number of vehicles"));
    // 0 is accepted here and means natural parking times, the same as leaving the option out.
    if (!number(parkMaxOpt, 0, &parkMaxSeconds))
        return fail(QStringLiteral("--park-max needs a number of seconds"));
    if (!number(checkStationOpt, 0, &checkStationSeconds))
        return fail(QStringLiteral("--check-station-every needs a number of seconds"));
    // Empty when the option is absent, as with logFile above.
    commandLog = p.value(commandLogOpt);
    return true;
}
