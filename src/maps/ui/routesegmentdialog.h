/*
 * Lets the user edit a segment value held as text: the constructor unpacks it into widgets and
 * value() packs their current contents again.
 */
#pragma once
// "路段属性设置（路段为拐点到下一拐点）": the attributes of one route segment.
#include "maps/fence.h"

#include <QDialog>

class QCheckBox;
class QLineEdit;

class RouteSegmentDialog : public QDialog
{
    Q_OBJECT
public:
    explicit RouteSegmentDialog(const QString &value, QWidget *parent = nullptr);
    QString value() const;

    QCheckBox *drivingTime = nullptr, *speedLimit = nullptr;
    QLineEdit *tooLong = nullptr, *tooShort = nullptr, *maxSpeed = nullptr, *duration = nullptr;
};
