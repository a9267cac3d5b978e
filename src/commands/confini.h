#pragma once
// "conf.ini" in the program folder: the values the night speed ("YJCS") and forbidden hours
// ("JXSD") dialogs keep from one use to the next.
#include "core/inifile.h"

#include <QString>
#include <QTime>
#include <optional>

namespace confini {

QString path(const QString &programDir);

// "H:mm" or "H:mm:ss", 24-hour clock; nothing for anything else.
std::optional<QTime> parseTime(const QString &text);

// What the dialog shows; the initial values are the controls' own, before anything is read.
struct NightSpeedValues
{
    QTime start {22, 0};
    QTime end {6, 0};
    int daySpeed = 0;
    int percent = 80;
};
struct ForbiddenValues
{
    QTime start {2, 0};
    QTime end {5, 0};
};

// Reading stops at a stored time that is not a time: the values read before it are kept,
// the rest stay as the controls had them, and `error` says which text was wrong.
template <typename T> struct Read
{
    T values;
    QString error;
};
Read<NightSpeedValues> readNightSpeed(const IniFile &ini);
Read<ForbiddenValues> readForbidden(const IniFile &ini);
bool writeNightSpeed(IniFile &ini, const NightSpeedValues &values);
bool writeForbidden(IniFile &ini, const ForbiddenValues &values);

} // namespace confini
