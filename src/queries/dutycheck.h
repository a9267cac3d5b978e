#pragma once
// The duty check ("查岗") answer: the state of the one answer window and the line it sends.
#include "core/textcipher.h"

#include <QString>
#include <optional>

// A duty check as the server sends it (SC_CHECKSTATION).
struct StationCheck
{
    QString idText; // item 0 as sent
    std::optional<int> id; // when item 0 is an integer
    std::optional<QString> from; // decrypted item 1, when present
    std::optional<QString> content; // decrypted item 2, when present
};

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
