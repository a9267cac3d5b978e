/*
 * Lists the built-in skins and turns a skin id into style sheet text, which is read from a
 * compiled-in resource only for ids on the list.
 */
#include "app/skins.h"

#include <QFile>

namespace skins {

QList<Skin> available()
{
    return {{QStringLiteral("default"), QStringLiteral("经典")},
        {QStringLiteral("ocean"), QStringLiteral("海蓝")},
        {QStringLiteral("silver"), QStringLiteral("银灰")},
        {QStringLiteral("night"), QStringLiteral("夜间")}};
}

bool styleSheet(const QString &id, QString *sheet)
{
    if (id.isEmpty() || id == QLatin1String("default")) {
        sheet->clear();
        return true;
    }
    bool known = false;
    for (const Skin &s : available())
        known = known || s.id == id;
    // Checked before the path is built, so only listed ids become part of a resource name.
    if (!known)
        return false;
    QFile file(QStringLiteral(":/ui/skins/") + id + QStringLiteral(".qss"));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    *sheet = QString::fromUtf8(file.readAll());
    return true;
}

} // namespace skins
