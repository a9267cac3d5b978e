#pragma once
// The skins the program carries: style sheets applied to every window at once ("更换外观").
#include <QList>
#include <QString>

struct Skin
{
    QString id; // file name under ":/ui/skins/" without ".qss"; "default": the plain platform look
    QString caption; // what the skin dialog lists
};

namespace skins {

// The configuration key that remembers the operator's choice.
inline constexpr auto ConfigKey = "skin";

QList<Skin> available();
// The style sheet of the skin; false when the id is unknown or its sheet cannot be read.
bool styleSheet(const QString &id, QString *sheet);

} // namespace skins
