/*
 * Turns the rows of a query model into quoted CSV lines and writes them to a file. The lines
 * function puts the captions first, then formats each row in the chosen form, and writeFile passes
 * the finished lines to a CsvWriter one by one.
 */
#include "queries/queryexport.h"

#include "core/csvwriter.h"
#include "queries/querytablemodel.h"

#include <QFileInfo>

namespace queryexport {

QString exportFileName(const QString &chosen)
{
    // Only the text after the last dot counts: "a.CSV" stays as it is, "report.2024" becomes
    // "report.2024.csv".
    if (QFileInfo(chosen).suffix().toLower() == u"csv")
        return chosen;
    return chosen + QStringLiteral(".csv");
}

QString headerLine(const QStringList &captions)
{
    return cellLine(captions);
}

QString cellLine(const QStringList &cells)
{
    QString line;
    for (const QString &c : cells)
        line += u'"' + c + QStringLiteral("\",");
    return line;
}

QString recordLine(int serial, const QStringList &fields)
{
    QString line = u'"' + QString::number(serial) + u'"';
    for (const QString &f : fields)
        line += QStringLiteral(",\"") + f + u'"';
    return line;
}

QStringList lines(const QueryTableModel &model, const QList<int> &columns, Form form)
{
    QStringList out;
    QStringList captions;
    for (int c : columns)
        captions.append(model.columns().value(c).caption);
    out.append(headerLine(captions));
    const int serial = model.serialColumn();
    for (int r = 0; r < model.rowCount(); ++r) {
        QStringList cells;
        for (int c : columns) {
            // recordLine writes r + 1 itself, so a serial cell kept here would put the number in
            // the line twice.
            if (form == Form::Records && c == serial)
                continue;
            cells.append(model.cellText(r, c));
        }
        out.append(form == Form::Cells ? cellLine(cells) : recordLine(r + 1, cells));
    }
    return out;
}

bool writeFile(const QString &path, const QStringList &lines)
{
    CsvWriter writer(path);
    for (const QString &l : lines) {
        if (!writer.writeLine(l))
            return false;
    }
    // An error that shows only on closing must also give false.
    return writer.close();
}

} // namespace queryexport
