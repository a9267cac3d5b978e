#pragma once
// The monitoring list's column layout strings (visibility, widths, display positions):
// parsed and written as the configuration holds them.
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <optional>

namespace columnlayout {

// Common delimited text: commas and blanks separate items, double quotes group an item
// ("" inside quotes is one quote), two commas in a row give an empty item and a comma at the
// very end gives a last empty item.
QStringList splitDelimited(QStringView text);

// What the stored values ask of one column; unset parts leave the column as it is.
struct ColumnSettings
{
    std::optional<bool> visible;
    std::optional<int> width;
    std::optional<int> position;
};

// Only columns 4 and higher take stored values; columns 0 to 3 keep their built-in layout.
constexpr int FirstStoredColumn = 4;

// One entry per column (columnCount entries). Visibility takes "0" and "1" only; widths and
// positions take non-empty whole numbers; anything else is skipped.
QList<ColumnSettings> parse(
    QStringView headerColumns, QStringView widths, QStringView positions, int columnCount);

// "1," or "0," per column, in index order.
QString formatVisibility(const QList<bool> &visible);
// The number and "," per column, in index order (widths and display positions).
QString formatNumbers(const QList<int> &values);

} // namespace columnlayout
