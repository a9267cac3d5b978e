/*
 * Sends dialogs and input boxes either to a hook kept for the process or, when none is set, to
 * Qt's own modal calls.
 */
#include "widgets/dialogrunner.h"

#include <QDialog>
#include <QInputDialog>

namespace dialogrunner {

namespace {
    Hook &hook()
    {
        static Hook h;
        return h;
    }
    InputHook &inputHook()
    {
        static InputHook h;
        return h;
    }
} // namespace

void setHook(Hook h)
{
    hook() = std::move(h);
}

int exec(QDialog *dialog)
{
    // An empty std::function tests false, so setHook({}) brings the real dialog back.
    if (hook())
        return hook()(dialog);
    return dialog->exec();
}

void setInputHook(InputHook h)
{
    inputHook() = std::move(h);
}

Input input(QWidget *parent, const QString &caption, const QString &prompt, const QString &preset)
{
    if (inputHook())
        return inputHook()(caption, prompt, preset);
    Input r;
    r.text = QInputDialog::getText(parent, caption, prompt, QLineEdit::Normal, preset, &r.ok);
    return r;
}

} // namespace dialogrunner
