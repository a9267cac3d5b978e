// The plain-text answers and stored texts: the weather reply, the video service's recording
// list, the terminal parameter answer, the alarm type and user name lists, the version text of
// the update check, the area search rectangle, the upper-level platform list, the monitoring
// list's column layout, the time texts of "conf.ini", the values typed for commands, the
// geoset file of a local map (map packages come from outside), and the
// service's texts on their way into map page scripts, picture addresses, record posts and the
// cipher. The first byte picks the reader; the rest is GBK as the service sends it.
#include "app/updatecheck.h"
#include "commands/commandlines.h"
#include "commands/confini.h"
#include "commands/parameterlist.h"
#include "core/columnlayout.h"
#include "core/gbk.h"
#include "core/postbody.h"
#include "core/textcipher.h"
#include "fuzzsupport.h"
#include "maps/areasearch.h"
#include "maps/localmap.h"
#include "maps/pagescript.h"
#include "maps/vehiclemarker.h"
#include "media/photocapture.h"
#include "media/videologic.h"
#include "queries/records.h"
#include "service/queryrequests.h"
#include "weather/weather.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <cmath>
#include <cstdlib>

namespace {

// The expected outcome is worked out apart from the parser: a reply parses exactly when "update:'"
// has "更新" somewhere after it and "[{" has "}]" after it.
void weatherReply(const QString &text)
{
    const QString city = QStringLiteral("广州");
    const auto values = weather::parseWeatherReply(text, city);
    const qsizetype time = text.indexOf(QStringLiteral("update:'"));
    const qsizetype object = text.indexOf(QStringLiteral("[{"));
    // Each second search starts past its opening mark, 8 characters for "update:'" and 2 for "[{",
    // so "[{}]" counts as closed.
    const bool marked = time >= 0 && text.indexOf(QStringLiteral("更新"), time + 8) >= 0
        && object >= 0 && text.indexOf(QStringLiteral("}]"), object + 2) >= 0;
    FUZZ_CHECK(values.has_value() == marked);
    if (!values)
        return;
    FUZZ_CHECK(values->pairs().size() >= 3 && !values->isEmpty());
    for (const int hour : {0, 12, 20}) {
        const int symbol = weather::symbolIndex(weather::weatherTextAt(*values, QTime(hour, 0)));
        FUZZ_CHECK(symbol >= 0 && symbol < weather::SymbolCount);
    }
    FUZZ_CHECK(weather::weatherHint(*values).endsWith(QStringLiteral("\r\n")));
    FUZZ_CHECK(!weather::dispatchMessageText(*values).isEmpty());
}

// Holds the parser against a plain split of the same text: kept and rejected entries together
// can't outnumber the pieces. "a\r\nb" splits into three, the middle one empty, so this is an
// upper limit and not an exact count.
void recordingList(const QString &text)
{
    static const QRegularExpression separators(QStringLiteral("[;\\r\\n]"));
    const video::RecordingList list = video::parseRecordingList(text);
    FUZZ_CHECK(list.rows.size() + list.rejected <= text.split(separators).size());
    for (const video::Recording &r : list.rows) {
        // Downloads go into the chosen folder under this name: never a path.
        FUZZ_CHECK(!r.file.isEmpty() && video::safeRecordingName(r.file) == r.file);
        FUZZ_CHECK(!r.file.contains(u',') && !r.channel.contains(u',') && !r.period.contains(u';'));
    }
}

void parameterAnswer(const QString &text)
{
    const auto rows = parameterlist::answerRows(text);
    // "a;b" has one semicolon and allows two rows at most; fewer is fine.
    FUZZ_CHECK(rows.size() <= text.count(u';') + 1);
    for (const auto &[name, value] : rows)
        FUZZ_CHECK(!name.isEmpty() && !value.contains(u';'));
}

// Runs one text through three parsers. The first two may give no more entries than their
// separators allow; a platform needs a name and a code that reads as an unsigned 64-bit number.
void lists(const QString &text)
{
    const auto types = queryrequests::parseAlarmTypes(text);
    FUZZ_CHECK(types.size() <= text.count(u'\n') + 1);
    for (const auto &t : types)
        FUZZ_CHECK(!t.code.contains(u'=') && !t.name.contains(u'\n'));
    const QStringList names = queryrequests::parseUserNames(text);
    FUZZ_CHECK(names.size() <= text.count(u',') + 1);
    for (const QString &n : names)
        FUZZ_CHECK(!n.isEmpty() && n == n.trimmed());
    const auto platforms = records::platformEntries(text);
    for (const auto &[name, code] : platforms) {
        bool numeric = false;
        code.toULongLong(&numeric);
        FUZZ_CHECK(numeric && !name.isEmpty());
    }
    // Ticks every other platform, so platformCodes meets both states, with one flag for each
    // entry.
    QList<bool> ticked;
    for (qsizetype i = 0; i < platforms.size(); ++i)
        ticked.append(i % 2 == 0);
    (void)records::platformCodes(platforms, ticked);
}

// Rebuilds the version in the plainest way and compares: "v1.2.3" must yield 123, while
// "2147483648", one past the 32-bit maximum, must yield 0, as must bytes without a digit.
void versionText(const QByteArray &bytes)
{
    const int version = updatecheck::statedVersion(bytes);
    QByteArray digits;
    for (const char c : bytes) {
        if (c >= '0' && c <= '9')
            digits += c;
    }
    // All the digits in order when they fit, otherwise nothing.
    bool fits = false;
    const qint64 all = digits.toLongLong(&fits);
    if (digits.isEmpty() || !fits || all > std::numeric_limits<qint32>::max())
        FUZZ_CHECK(version == 0);
    else
        FUZZ_CHECK(version == all);
}

void typedValues(const QString &text)
{
    if (const auto r = areasearch::parseRectangle(text)) {
        FUZZ_CHECK(std::isfinite(r->x1) && std::isfinite(r->y1) && std::isfinite(r->x2)
            && std::isfinite(r->y2));
        (void)areasearch::inside(*r, 113.1, 22.2);
    }
    (void)commandlines::roundedNumber(text);
    (void)commandlines::alarmSpeed(text);
    (void)commandlines::alarmSeconds(text);
    // The result must be an unchanged start of the input. With two-byte characters only 127 fit,
    // since a 128th would bring it to 256 bytes.
    const QString fitted = commandlines::fitDispatchText(text);
    FUZZ_CHECK(text.startsWith(fitted) && gbk::encode(fitted).size() <= 255);
    if (const auto t = confini::parseTime(text))
        FUZZ_CHECK(t->isValid());
}

// First parses three arbitrary lines, then writes a layout and reads it back. The text was decoded
// before next() is called here, so the same leading bytes serve both halves.
void columnLayout(fuzzsupport::Bytes &in, const QString &text)
{
    constexpr int Columns = 12;
    const QStringList parts = text.split(u'\n');
    const auto parsed
        = columnlayout::parse(parts.value(0), parts.value(1), parts.value(2), Columns);
    FUZZ_CHECK(parsed.size() == Columns);
    for (int i = 0; i < columnlayout::FirstStoredColumn; ++i)
        FUZZ_CHECK(!parsed[i].visible && !parsed[i].width && !parsed[i].position);
    // What the list writes it reads back.
    QList<int> widths;
    QList<bool> visible;
    for (int i = 0; i < Columns; ++i) {
        // The signed byte covers both signs: 0xFF becomes -1 and gives -37, and the range runs
        // from -4736 to 4699.
        widths.append(int(qint8(in.next())) * 37);
        visible.append(in.next() & 1);
    }
    // One list serves as widths and as positions, so both fields are compared with it.
    const auto back = columnlayout::parse(columnlayout::formatVisibility(visible),
        columnlayout::formatNumbers(widths), columnlayout::formatNumbers(widths), Columns);
    for (int i = columnlayout::FirstStoredColumn; i < Columns; ++i)
        FUZZ_CHECK(back[i].visible == visible[i] && back[i].width == widths[i]
            && back[i].position == widths[i]);
}

// JSON reads a page script's argument list as the page's JavaScript does.
QJsonArray scriptArguments(const QString &call)
{
    const qsizetype open = call.indexOf(u'(');
    FUZZ_CHECK(open > 0 && call.endsWith(u')'));
    // Takes what lies between the brackets: in "f(1,2)" open is 1 and the size 6, so the 3
    // characters from index 2 give "[1,2]".
    const QString list = u'[' + call.mid(open + 1, call.size() - open - 2) + u']';
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(list.toUtf8(), &error);
    FUZZ_CHECK(error.error == QJsonParseError::NoError && doc.isArray());
    return doc.array();
}

void pageTexts(const QString &text)
{
    const QString serverAddress = QStringLiteral("10.0.0.1");
    const QString address
        = photo::pictureAddress(text, QStringLiteral("http://127.0.0.1/pic/"), serverAddress);
    FUZZ_CHECK(!address.contains(QStringLiteral("%addr"), Qt::CaseInsensitive)
        || serverAddress.contains(QStringLiteral("%addr")));

    const int heading = vehiclemarker::headingFromDirection(text);
    FUZZ_CHECK(heading >= -1000000 && heading <= 1000000);
    // Only the eight even numbers from 0 to 14 are valid, for negative and very large headings
    // too.
    const int bucket = vehiclemarker::headingBucket(heading);
    FUZZ_CHECK(bucket >= 0 && bucket <= 14 && bucket % 2 == 0);

    // A text from the service reaches the page as one string argument, whatever it holds.
    if (text.isValidUtf16()) {
        // A lone surrogate would not survive toUtf8() in scriptArguments, so only valid UTF-16 is
        // compared.
        const QJsonArray call = scriptArguments(pagescript::call(QStringLiteral("f"), {text, 1.5}));
        FUZZ_CHECK(call.size() == 2 && call[0].toString() == text);
        const QJsonArray img = scriptArguments(photo::addimgScript(text, address, text, 2));
        FUZZ_CHECK(img.size() == 4 && img[0].toString() == text && img[2].toString() == text);
    }

    const QByteArray gbkText = gbk::encode(text);
    // This coding works on bytes, so it must return the GBK form of any text, even one that GBK
    // can't fully express.
    FUZZ_CHECK(postbody::decode(postbody::encode(gbkText)) == gbkText);

    static const TextCipher cipher;
    (void)cipher.decryptFromHex(text);
    // The round trip is asked only of texts that GBK carries unchanged and that hold no zero
    // character.
    if (gbk::decode(gbkText) == text && !text.contains(QChar(0))) {
        const QString hex = cipher.encryptToHex(text);
        FUZZ_CHECK(text.isEmpty() || !hex.isEmpty());
        FUZZ_CHECK(cipher.decryptFromHex(hex) == text);
    }
}

void geoset(const QByteArray &bytes)
{
    const QString path = fuzzsupport::scratch() + QStringLiteral("fuzz.gst");
    {
        // Truncate drops what a longer earlier input left under the same name, and the inner block
        // closes the file so that its bytes are written out before readGeoset opens it.
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return;
        f.write(bytes);
    }
    localmap::Geoset g;
    QString error;
    if (!localmap::readGeoset(path, &g, &error)) {
        // A refused file has to give a reason and leave no tables behind.
        FUZZ_CHECK(!error.isEmpty() && g.tables.isEmpty());
        return;
    }
    // The view centres and zooms on these.
    FUZZ_CHECK(std::isfinite(g.centre.x()) && std::isfinite(g.centre.y()) && std::isfinite(g.zoom));
    FUZZ_CHECK(g.tables.size() <= bytes.count('='));
    for (const QString &table : g.tables)
        FUZZ_CHECK(!table.isEmpty());
}

} // namespace

// Sends each input to one reader by its first byte modulo 9; 17 gives 8 and reaches geoset through
// default. rest() doesn't move the position, so versionText and geoset get the raw bytes that text
// was decoded from. An empty input reads as selector 0 with an empty text.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzzsupport::app();
    fuzzsupport::Bytes in(data, size);
    const uint8_t selector = in.next();
    const QString text = gbk::decode(in.rest());
    switch (selector % 9) {
    case 0:
        weatherReply(text);
        break;
    case 1:
        recordingList(text);
        break;
    case 2:
        parameterAnswer(text);
        break;
    case 3:
        lists(text);
        break;
    case 4:
        versionText(in.rest().toByteArray());
        break;
    case 5:
        typedValues(text);
        break;
    case 6:
        columnLayout(in, text);
        break;
    case 7:
        pageTexts(text);
        break;
    default:
        geoset(in.rest().toByteArray());
        break;
    }
    return 0;
}
