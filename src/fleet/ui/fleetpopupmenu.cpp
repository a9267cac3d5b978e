#include "fleet/ui/fleetpopupmenu.h"

FleetPopupMenu::FleetPopupMenu(QWidget *parent)
    : QMenu(parent)
{
    setObjectName(QStringLiteral("fleetPopupMenu"));
    auto add = [this](QMenu *menu, const QString &text) {
        QAction *a = menu->addAction(text);
        a->setObjectName(text);
        connect(a, &QAction::triggered, this, [this, text] { Q_EMIT entryTriggered(text); });
        return a;
    };
    for (const char16_t *t : {u"参数查询", u"报警参数设置", u"疲劳驾驶设置", u"夜间限速设置",
             u"夜间禁行设置", u"自动拍照设置", u"自动回位", u"限速设置"})
        add(this, QString::fromUtf16(t));
    QMenu *photo = addMenu(QStringLiteral("抓拍图像"));
    photo->menuAction()->setObjectName(QStringLiteral("抓拍图像"));
    add(photo, QStringLiteral("1路摄像头"));
    add(photo, QStringLiteral("2路摄像头"));
    for (const char16_t *t : {u"语音调度", u"跟踪", u"取消跟踪"})
        add(this, QString::fromUtf16(t));
    addSeparator();
    for (const char16_t *t : {u"显示车辆", u"设置监控车辆", u"设置显示列"})
        add(this, QString::fromUtf16(t));
    addSeparator();
    for (const char16_t *t : {u"添加单位", u"添加车辆", u"用户管理", u"属性"})
        add(this, QString::fromUtf16(t));
    addSeparator();
    add(this, QStringLiteral("刷新"));
}

QAction *FleetPopupMenu::entry(const QString &text) const
{
    return findChild<QAction *>(text);
}

void FleetPopupMenu::prepare(Origin origin, int userLevel)
{
    const bool list = origin == FromList;
    entry(QStringLiteral("设置显示列"))->setVisible(list);
    for (const char16_t *t : {u"显示车辆", u"设置监控车辆", u"添加单位", u"添加车辆", u"用户管理"})
        entry(QString::fromUtf16(t))->setVisible(!list);
    if (userLevel != 1) {
        for (const char16_t *t : {u"自动回位", u"限速设置", u"添加单位", u"添加车辆", u"用户管理"})
            entry(QString::fromUtf16(t))->setVisible(false);
    } else {
        for (const char16_t *t : {u"自动回位", u"限速设置"})
            entry(QString::fromUtf16(t))->setVisible(true);
    }
}

QStringList FleetPopupMenu::visibleEntries() const
{
    QStringList out;
    for (QAction *a : actions()) {
        if (a->isSeparator() || !a->isVisible())
            continue;
        out.append(a->text());
        if (QMenu *sub = a->menu()) {
            for (QAction *s : sub->actions()) {
                if (s->isVisible())
                    out.append(s->text());
            }
        }
    }
    return out;
}
