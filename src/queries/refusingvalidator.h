#pragma once
// The typing filter of the record boxes: the refused characters (records::refusedChar) never get
// in by typing or pasting. A value from the service, given to takeAsIs() before it is set, is
// kept as it is; so is everything already in the box when the operator types beside it.
#include <QValidator>

class RefusingValidator : public QValidator
{
public:
    using QValidator::QValidator;
    State validate(QString &input, int &pos) const override;
    // The box is about to show `text` as loaded: nothing of it is refused.
    void takeAsIs(const QString &text) { m_accepted = text; }

private:
    // The text as last accepted: what an edit changes is measured against it.
    mutable QString m_accepted;
};
