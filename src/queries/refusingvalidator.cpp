#include "queries/refusingvalidator.h"

#include "queries/records.h"

QValidator::State RefusingValidator::validate(QString &input, int &pos) const
{
    int removedBefore = 0;
    QString kept;
    kept.reserve(input.size());
    for (int i = 0; i < input.size(); ++i) {
        if (records::refusedChar(input[i])) {
            if (i < pos)
                ++removedBefore;
            continue;
        }
        kept += input[i];
    }
    if (kept.size() != input.size()) {
        input = kept;
        pos -= removedBefore;
    }
    return Acceptable;
}
