#pragma once
// The typing filter of the record boxes: the refused characters (records::refusedChar) never get
// in, whether typed or pasted.
#include <QValidator>

class RefusingValidator : public QValidator
{
public:
    using QValidator::QValidator;
    State validate(QString &input, int &pos) const override;
};
