#pragma once
// Operator message boxes in one place, so tests can answer them without a person.
#include <QMessageBox>
#include <functional>

namespace appdialogs {

struct Request
{
    QMessageBox::Icon icon;
    QString caption;
    QString text;
    QMessageBox::StandardButtons buttons;
};

// When set, the hook answers instead of a modal box (tests).
using Hook = std::function<QMessageBox::StandardButton(const Request &)>;
void setHook(Hook hook);

QMessageBox::StandardButton show(QWidget *parent, const Request &request);

// The login error form: caption "提示", OK, question-mark icon.
void loginError(QWidget *parent, const QString &text);
// "错误" with OK: something the operator asked for failed.
void error(QWidget *parent, const QString &text);
// "提示" with OK and Cancel.
QMessageBox::StandardButton prompt(
    QWidget *parent, const QString &text, QMessageBox::Icon icon = QMessageBox::Information);

} // namespace appdialogs
