// Built only by the layering test: logic code that reaches for a widget must not compile.
#include <QtWidgets/QWidget>

int layeringProbe()
{
    return sizeof(QWidget);
}
