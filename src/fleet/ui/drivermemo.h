#pragma once
// The driver memo "司机信息": one line per driver report.
class QPlainTextEdit;
class QString;

// Appends the line; a memo that already holds more than 1000 lines is emptied first.
void appendDriverMemo(QPlainTextEdit *memo, const QString &line);
