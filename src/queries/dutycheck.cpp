/*
 * Merges the items a duty check carries into the window's state and builds the answer line, where
 * only the text is encrypted.
 */
#include "queries/dutycheck.h"

void DutyCheckState::apply(const StationCheck &check)
{
    if (check.id)
        id = *check.id;
    if (check.from)
        from = *check.from;
    if (check.content)
        content = *check.content;
}

QString dutyCheckAnswerLine(int id, const QString &answer, const TextCipher &cipher)
{
    return QStringLiteral("CS_CHECKSTATIONRES ") + QString::number(id) + u','
        + cipher.encryptToHex(answer.trimmed());
}
