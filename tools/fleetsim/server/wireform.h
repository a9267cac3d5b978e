#pragma once
// The record post as the client sends it, and the XML replies of the query service.
#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <optional>

namespace wireform {
// Undoes the post encoding: the bytes up to the first "=" as they are, the rest form-decoded
// ("+" a blank, "%XX" a byte). Malformed "%" sequences are kept as they came.
QByteArray decodePostBody(const QByteArray &body);
// The client's encoding, for tests and tools: the inverse of decodePostBody.
QByteArray encodePostBody(const QByteArray &document);

struct PostDocument
{
    QString type;
    QList<QPair<QString, QString>> fields; // body elements in order
    QString field(const QString &name) const;
};
// Parses "<Root><head><type>..</type></head><body>..</body></Root>" (GBK bytes). Nothing on
// malformed XML, another root or a missing type.
std::optional<PostDocument> parsePost(const QByteArray &gbkDocument, QString *error = nullptr);

QString escapeXml(const QString &text);
// `<?xml version="1.0" encoding="GBK"?><root>` + children + `</root>` in GBK.
QByteArray envelope(const QString &resultCode, const QString &msg, const QString &extra = {});
} // namespace wireform
