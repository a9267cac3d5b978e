/*
 * Sends every operator message through show(), which either asks the installed hook or opens a
 * modal box and returns the button chosen.
 */
#include "widgets/appdialogs.h"

namespace appdialogs {
namespace {
    Hook &hook()
    {
        // Created on first use, and empty until setHook() fills it; setting an empty hook brings
        // the real boxes back.
        static Hook h;
        return h;
    }
} // namespace

void setHook(Hook h)
{
    hook() = std::move(h);
}

QMessageBox::StandardButton show(QWidget *parent, const Request &request)
{
    if (hook())
        return hook()(request);
    QMessageBox box(request.icon, request.caption, request.text, request.buttons, parent);
    // exec() blocks the caller until the box is closed, while events are still processed.
    return QMessageBox::StandardButton(box.exec());
}

void loginError(QWidget *parent, const QString &text)
{
    show(parent, {QMessageBox::Question, QStringLiteral("提示"), text, QMessageBox::Ok});
}

void error(QWidget *parent, const QString &text)
{
    show(parent, {QMessageBox::Critical, QStringLiteral("错误"), text, QMessageBox::Ok});
}

QMessageBox::StandardButton prompt(QWidget *parent, const QString &text, QMessageBox::Icon icon)
{
    return show(
        parent, {icon, QStringLiteral("提示"), text, QMessageBox::Ok | QMessageBox::Cancel});
}

} // namespace appdialogs
