#pragma once
// Modal input in one place, so tests can fill in and answer the command dialogs and the input
// box without a person.
#include <QString>
#include <functional>

class QDialog;
class QWidget;

namespace dialogrunner {

// When set, the hook runs instead of QDialog::exec and returns its result (tests).
using Hook = std::function<int(QDialog *dialog)>;
void setHook(Hook hook);
int exec(QDialog *dialog);

struct Input
{
    bool ok = false;
    QString text;
};
// The input box: a caption, a prompt and an edit preset with a value.
using InputHook
    = std::function<Input(const QString &caption, const QString &prompt, const QString &preset)>;
void setInputHook(InputHook hook);
Input input(QWidget *parent, const QString &caption, const QString &prompt, const QString &preset);

} // namespace dialogrunner
