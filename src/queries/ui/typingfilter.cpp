/*
 * Keeps refused characters out of what the operator enters, while text from the service passes
 * through unchanged. A line edit gets a validator; a plain text box has no such hook, so a child
 * object watches its changes and takes the characters out afterwards. That child also remembers
 * the loaded text in two forms, as given and as the box shows it, and textOf() picks between them.
 * attach() comes first: without it the other functions fall back to the plain text of the editor.
 */
#include "queries/ui/typingfilter.h"

#include "queries/records.h"
#include "queries/refusingvalidator.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextCursor>

namespace {
// Watches a remark box: what the operator puts in loses the refused characters.
class PlainTextFilter : public QObject
{
public:
    explicit PlainTextFilter(QPlainTextEdit *edit)
        : QObject(edit)
        , m_edit(edit)
    {
        setObjectName(name());
        connect(edit, &QPlainTextEdit::textChanged, this, &PlainTextFilter::changed);
    }

    static QString name() { return QStringLiteral("typingFilter"); }

    void showLoaded(const QString &text)
    {
        // setPlainText() signals textChanged at once; the flag makes changed() note the text and
        // filter nothing.
        m_loading = true;
        m_edit->setPlainText(text);
        m_loading = false;
        m_last = m_edit->toPlainText();
        m_loaded = text;
        m_loadedShown = m_last;
    }
    QString text() const
    {
        // Loaded "a\r\nb" is shown as "a\nb". While the box still reads "a\nb" the first form is
        // returned, also when the operator typed something and took it back.
        const QString shown = m_edit->toPlainText();
        return shown == m_loadedShown ? m_loaded : shown;
    }

private:
    void changed()
    {
        const QString text = m_edit->toPlainText();
        if (m_loading) {
            m_last = text;
            return;
        }
        // Only the part that differs from the last known text is searched, so refused characters
        // in the loaded text beside it stay.
        const auto [first, end] = records::typedRange(m_last, text);
        // Removed back to front, so the positions still ahead stay right; the box's own cursor
        // moves with the text.
        const QSignalBlocker block(m_edit);
        QTextCursor c(m_edit->document());
        bool joined = false;
        for (qsizetype i = end - 1; i >= first; --i) {
            if (!records::refusedChar(text[i]))
                continue;
            if (!joined) {
                // Joined to the edit that brought the characters in, so one undo takes back both.
                // The block opens only when there is something to remove.
                c.joinPreviousEditBlock();
                joined = true;
            }
            c.setPosition(int(i));
            c.setPosition(int(i) + 1, QTextCursor::KeepAnchor);
            c.removeSelectedText();
        }
        if (joined)
            c.endEditBlock();
        m_last = m_edit->toPlainText();
    }

    QPlainTextEdit *m_edit;
    QString m_last;
    QString m_loaded;
    QString m_loadedShown;
    bool m_loading = false;
};

PlainTextFilter *filterOf(const QPlainTextEdit *edit)
{
    // The class has no Q_OBJECT, so it is found by its object name and then cast. Null when no
    // filter was attached.
    return dynamic_cast<PlainTextFilter *>(
        edit->findChild<QObject *>(PlainTextFilter::name(), Qt::FindDirectChildrenOnly));
}
} // namespace

namespace typingfilter {

void attach(QLineEdit *edit)
{
    edit->setValidator(new RefusingValidator(edit));
}

void attach(QPlainTextEdit *edit)
{
    new PlainTextFilter(edit);
}

void showLoaded(QLineEdit *edit, const QString &text)
{
    // The validator has to know the value before setText() puts it into the edit. The cast is
    // needed because validator() returns a const pointer.
    if (auto *v = const_cast<RefusingValidator *>(
            dynamic_cast<const RefusingValidator *>(edit->validator())))
        v->takeAsIs(text);
    edit->setText(text);
}

void showLoaded(QPlainTextEdit *edit, const QString &text)
{
    if (PlainTextFilter *f = filterOf(edit))
        f->showLoaded(text);
    else
        edit->setPlainText(text);
}

QString textOf(const QPlainTextEdit *edit)
{
    const PlainTextFilter *f = filterOf(edit);
    return f ? f->text() : edit->toPlainText();
}

} // namespace typingfilter
