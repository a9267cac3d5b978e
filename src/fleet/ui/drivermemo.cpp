/*
 * Appends lines to a memo, bounding its growth; a null memo is ignored.
 */
#include "fleet/ui/drivermemo.h"

#include <QPlainTextEdit>

void appendDriverMemo(QPlainTextEdit *memo, const QString &line)
{
    if (!memo)
        return;
    if (memo->document()->blockCount() > 1000)
        memo->clear();
    memo->appendPlainText(line);
}
