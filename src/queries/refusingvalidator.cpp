/*
 * Measures each edit against the last accepted text and stores the filtered result as the next
 * baseline.
 */
#include "queries/refusingvalidator.h"

#include "queries/records.h"

QValidator::State RefusingValidator::validate(QString &input, int &pos) const
{
    input = records::keepTyped(m_accepted, input, &pos);
    m_accepted = input;
    return Acceptable;
}
