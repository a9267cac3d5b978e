#pragma once
// The fault drills of the hardening matrix: connection resets, byte-by-byte writes, blank lines,
// a half line before the close, a reader that stops reading, and a query service that answers
// late, with an HTML error page or not at all. All off by default.
#include <QByteArray>
#include <QList>
#include <QString>

class QCommandLineOption;
class QCommandLineParser;
class QObject;
class QTcpSocket;

struct FaultDrills
{
    double resetAfterMin = -1; // a connection is reset (RST) this many seconds after it opened,
    double resetAfterMax = -1; // at random between min and max
    bool byteSlices = false; // every byte its own write
    int blankEvery = 0; // a blank line after every N lines
    int halfLineAfter = -1; // after N lines, half of the next one, then the close
    double stopReadingAfter = -1;
    double queryDelay = 0; // seconds before each query reply
    QString queryFault; // "html", "empty" or "close"

    // True when the line writer has to go line by line.
    bool shapesStream() const { return byteSlices || blankEvery > 0 || halfLineAfter >= 0; }
};

namespace faultdrills {

QList<QCommandLineOption> options();
// Reads the options above from a parser that has parsed them; false with a message otherwise.
bool read(const QCommandLineParser &parser, FaultDrills *drills, QString *error);

// Starts the timed drills of a new monitoring connection: the reset and the end of reading.
// `reader` is the object whose readyRead handler stops.
void attach(const FaultDrills &drills, QTcpSocket *socket, QObject *reader, quint32 seed,
    const QString &peer);

// The blank line sent as the nth: CR LF alone, or a line a zero byte cuts to nothing.
QByteArray blankLine(qint64 n);

void writeByteByByte(QTcpSocket *socket, const QByteArray &piece);
void writeHalfLineAndClose(QTcpSocket *socket, const QByteArray &line);

// Takes over a query reply when a query drill is on: true when the reply is (or will be) sent
// or withheld here.
bool answerQuery(const FaultDrills &drills, QTcpSocket *socket, const QByteArray &body,
    const QByteArray &contentType, int status);

} // namespace faultdrills
