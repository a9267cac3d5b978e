#pragma once
// The duty check ("查岗") answer: the state of the one answer window and the line it sends.
#include "core/textcipher.h"

#include <QString>
#include <optional>

struct StationCheck;

// What the answer window shows; a new request replaces it.
struct DutyCheckState
{
    int id = 0;
    QString from;
    QString content;

    // A check number that is not an integer keeps the previous number; absent items keep
    // their texts.
    void apply(const StationCheck &check);
};

// "CS_CHECKSTATIONRES " + id + "," + encryptToHex(trimmed answer)
QString dutyCheckAnswerLine(int id, const QString &answer, const TextCipher &cipher);
