#pragma once
// Reply envelopes of the query service, parsed with a DOM made on the calling thread (or read
// as a stream, for the long ones).
#include <QByteArray>
#include <QDomDocument>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QXmlStreamReader>

namespace xmlreply {

// Parses reply bytes. An encoding named in the XML declaration is honoured; bytes without one
// are taken as GBK, the service's code page. False for anything that is not well-formed XML
// and for any document type declaration (entity bombs, external entities).
bool parse(const QByteArray &bytes, QDomDocument *doc);
// The same reading for a reply too long to hold as a DOM: the reader gets the decoded reply (or
// the bytes, when their declaration decides); false, with nothing added, for a DTD.
bool openStream(const QByteArray &bytes, QXmlStreamReader *reader);

// Text of the first direct child element of the root with this name (exact case).
QString childText(const QDomDocument &doc, const QString &name);

// The envelope every reply of the query service shares: root "root" in any letter case with
// `resultCode` and `msg` children. Decoded here once; the parsers of each reply read on from
// `root`.
struct Envelope
{
    QDomDocument document;
    QDomElement root; // null unless the reply is well-formed with root "root"
    bool parsed = false; // well-formed XML
    QString resultCode; // as sent
    QString msg;
    bool isRoot() const { return !root.isNull(); }
    // Text of the first child of the root with this name (exact case).
    QString child(const QString &name) const { return root.firstChildElement(name).text(); }
};
Envelope envelope(const QByteArray &bytes);

// The login settings reply (query Q001).
struct SettingsReply
{
    bool parsed = false; // well-formed XML
    bool rootIsRoot = false; // root element named "root" in any letter case
    QString resultCode;
    QString msg;
    bool hasSetting = false;
    QList<QPair<QString, QString>> settings; // children of "Setting", name as sent, document order
    bool refused() const { return rootIsRoot && !resultCode.isEmpty(); }
};
SettingsReply parseSettingsReply(const QByteArray &bytes);

// The `msg` text of a post reply with root "root" (any case); empty when unreadable.
QString postMessage(const QByteArray &bytes);

} // namespace xmlreply
