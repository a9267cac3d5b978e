/*
 * Converts a post body to and from its wire form, byte by byte behind the first "="; a document
 * without "=" passes through unchanged both ways.
 */
#include "core/postbody.h"

namespace postbody {

namespace {
    // Takes both letter cases, though encode() writes capitals; -1 marks a character that is no
    // hex digit.
    int hexValue(char c)
    {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        return -1;
    }
} // namespace

QByteArray encode(const QByteArray &doc)
{
    const qsizetype eq = doc.indexOf('=');
    if (eq < 0)
        return doc;
    QByteArray out = doc.left(eq + 1);
    static const char hex[] = "0123456789ABCDEF";
    for (qsizetype i = eq + 1; i < doc.size(); ++i) {
        // Unsigned, so that bytes from 0x80 up give a table index of 0 to 15: 0xD6 becomes "%D6".
        // A later "=" is encoded as well, as "%3D".
        const auto c = static_cast<unsigned char>(doc[i]);
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
            out += char(c);
        } else if (c == ' ') {
            out += '+';
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

QByteArray decode(const QByteArray &body)
{
    const qsizetype eq = body.indexOf('=');
    if (eq < 0)
        return body;
    QByteArray out = body.left(eq + 1);
    out.reserve(body.size());
    for (qsizetype i = eq + 1; i < body.size(); ++i) {
        const char c = body[i];
        if (c == '+') {
            // A real plus sign arrives as "%2B", so a bare one can only stand for a blank.
            out += ' ';
        } else if (c == '%' && i + 2 < body.size() && hexValue(body[i + 1]) >= 0
            && hexValue(body[i + 2]) >= 0) {
            out += char(hexValue(body[i + 1]) * 16 + hexValue(body[i + 2]));
            i += 2;
        } else {
            // Also takes a "%" without two hex digits behind it; the bytes after it are then read
            // normally.
            out += c;
        }
    }
    return out;
}

} // namespace postbody
