#include "maps/ui/tfrmmap.h"

Tfrmmap::Tfrmmap(QWidget *parent) : QWidget(parent)
{
    setWindowTitle(QStringLiteral("地图"));
}

Tfrmmap::~Tfrmmap() = default;

void Tfrmmap::fireCallback(quint8 code, const QString &text)
{
    if (callback)
        callback(code, text);
}
