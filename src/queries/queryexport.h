#pragma once
// The two CSV forms of the query windows' "数据导出" and the export file name rule.
#include <QList>
#include <QString>
#include <QStringList>

class QueryTableModel;

namespace queryexport {

// The chosen name with ".csv" appended unless its extension is "csv" in any case.
QString exportFileName(const QString &chosen);

// "\"caption\"," per column, the last included.
QString headerLine(const QStringList &captions);
// Cell form: "\"text\"," per column, like the header.
QString cellLine(const QStringList &cells);
// Record form: the row number and the fields, each in double quotes, separated by commas.
QString recordLine(int serial, const QStringList &fields);

enum class Form { Cells, Records };
// The lines of an export of the model: header, then one line per row in list order.
// `columns` are the model columns to write, in order; for the record form the serial column,
// when among them, is the running number.
QStringList lines(const QueryTableModel &model, const QList<int> &columns, Form form);

// Writes the lines as GBK with CR LF; false on any file error.
bool writeFile(const QString &path, const QStringList &lines);

} // namespace queryexport
