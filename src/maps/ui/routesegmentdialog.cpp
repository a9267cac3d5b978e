/*
 * Shows a route segment's packed attribute text as check boxes and number boxes and packs it again
 * on request. The constructor creates the widgets with neutral defaults and then overlays the
 * parsed fields; value() reads the widgets, so it reflects the state at the time of the call.
 */
#include "maps/ui/routesegmentdialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QIntValidator>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

RouteSegmentDialog::RouteSegmentDialog(const QString &value, QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("路段属性设置（路段为拐点到下一拐点）"));
    auto *layout = new QVBoxLayout(this);
    drivingTime = new QCheckBox(QStringLiteral("行驶时间"), this);
    speedLimit = new QCheckBox(QStringLiteral("限速"), this);
    layout->addWidget(drivingTime);
    layout->addWidget(speedLimit);
    auto *form = new QFormLayout;
    // The validator limits what is typed to whole numbers from 0 to 999999; setText further down
    // is not checked by it.
    auto edit = [&](const QString &label) {
        auto *e = new QLineEdit(QStringLiteral("0"), this);
        e->setAccessibleName(label);
        e->setValidator(new QIntValidator(0, 999999, e));
        form->addRow(label, e);
        return e;
    };
    tooLong = edit(QStringLiteral("行驶过长阀值(秒)："));
    tooShort = edit(QStringLiteral("路段行驶不足阀值(秒)："));
    maxSpeed = edit(QStringLiteral("路段最高速度(秒)："));
    duration = edit(QStringLiteral("路段超速持续时间(秒)："));
    layout->addLayout(form);
    auto *box = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    box->button(QDialogButtonBox::Ok)->setText(QStringLiteral("确定"));
    connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
    layout->addWidget(box);
    // A text that segmentFields cannot read yields no fields, so the boxes stay unchecked and the
    // numbers stay at 0.
    if (const auto f = fence::segmentFields(value)) {
        drivingTime->setChecked(f->drivingTime);
        speedLimit->setChecked(f->speedLimit);
        tooLong->setText(f->tooLong);
        tooShort->setText(f->tooShort);
        maxSpeed->setText(f->maxSpeed);
        duration->setText(f->duration);
    }
}

QString RouteSegmentDialog::value() const
{
    fence::SegmentFields f;
    f.drivingTime = drivingTime->isChecked();
    f.speedLimit = speedLimit->isChecked();
    f.tooLong = tooLong->text();
    f.tooShort = tooShort->text();
    f.maxSpeed = maxSpeed->text();
    f.duration = duration->text();
    return fence::segmentValue(f);
}
