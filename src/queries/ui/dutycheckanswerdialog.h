#pragma once
// The duty check answer window ("查岗应答"): one for the program's life, on top of the others,
// hidden between requests.
#include "queries/dutycheck.h"

#include <QDialog>
#include <functional>

class QLineEdit;
class QPlainTextEdit;

class DutyCheckAnswerDialog : public QDialog
{
    Q_OBJECT
public:
    using SendLine = std::function<bool(const QString &line)>;
    DutyCheckAnswerDialog(const TextCipher &cipher, SendLine send, QWidget *parent = nullptr);

    // A request of the service: replaces number, sender and text, empties the answer, shows.
    void request(const StationCheck &check);
    const DutyCheckState &state() const { return m_state; }
    QLineEdit *answerEdit() const { return m_answer; }

    // "我在岗"
    void answer();

private:
    TextCipher m_cipher;
    SendLine m_send;
    DutyCheckState m_state;
    QLineEdit *m_from;
    QPlainTextEdit *m_content;
    QLineEdit *m_answer;
};
