#pragma once
// Command-line options of fleetsim, the fault drills included.
#include "simulation/faultdrills.h"

#include <QHostAddress>
#include <QString>
#include <QStringList>

struct SimOptions
{
    quint16 monitorPort = 7101;
    quint16 queryPort = 30001;
    quint16 videoPort = 17891;
    QHostAddress listenAddress = QHostAddress::LocalHost;
    QString dbFile = QStringLiteral("fleetsim.sqlite");
    QString logFile; // empty: stderr
    int vehicles = 60;
    double periodSeconds = 5.0;
    double historySeconds = 10.0;
    double historyHours = 0; // of past history a newly seeded fleet starts with
    bool outages = true; // vehicles drop offline now and then
    quint64 seed = 20181138;
    QString cipherKey = QStringLiteral("mplorva");

    QString updateDir; // files of the update folder (/dbserver/up, /dbserver/up3g)
    int updateCutAfter = -1;
    QByteArray
        updateSigningKey; // Ed25519 private key (PEM) the update folder's manifests are signed with

    // Fault drills, all off by default.
    double silentAfterSeconds = -1;
    int closeAfterLines = -1;
    bool splitWrites = false;
    int garbageEvery = 0;
    int loginCode = 2;
    bool loginCodeOnce = false;
    int pictureErrorEvery = 6; // every Nth photograph fails; 0: none
    int pictureDelayMs = 1500;
    FaultDrills faults;

    // Alarms and commands.
    double alarmEverySeconds = 7200; // mean seconds between random alarms of a vehicle
    int alarmDrill = 0; // drill: vehicles raising a fresh alarm every second
    double parkMaxSeconds = 0; // drill: longest stay parked (driver cards come soon), 0 natural
    double checkStationSeconds = 0; // period of duty checks, 0: none
    QString commandLog; // file of every received line

    // Parses argv-style arguments (the first is the program). On failure or --help, returns
    // false with the text to print in *message and the exit code in *exitCode.
    bool parse(const QStringList &arguments, QString *message, int *exitCode);
};
