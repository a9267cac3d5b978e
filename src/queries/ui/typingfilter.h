#pragma once
// The typing filter of the record and user windows: keys and pasted text lose the refused
// characters (records::refusedChar), while a value loaded from the service is shown and sent
// back exactly as the service gave it.
class QLineEdit;
class QPlainTextEdit;
class QString;

namespace typingfilter {

void attach(QLineEdit *edit);
void attach(QPlainTextEdit *edit);
// Shows a value from the service untouched; typing beside it is filtered as ever.
void showLoaded(QLineEdit *edit, const QString &text);
void showLoaded(QPlainTextEdit *edit, const QString &text);
// The text to send: a loaded value the operator left alone goes back as loaded (the editor
// shows a carriage return as a line break).
QString textOf(const QPlainTextEdit *edit);

} // namespace typingfilter
