/*
 * Lists the vehicles found in a rectangle and sends one message to those left ticked. Both search
 * entries settle m_rect and go through run, which asks the callback for the vehicles anew, fills
 * m_rows and adds one list item per row. The dispatch relies on that shared order: it reads the
 * tick from item i and the device number from m_rows[i].
 */
#include "maps/ui/areasearchwindow.h"

#include "widgets/appdialogs.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

// The vehicle callback is kept and called on each search, so whatever it refers to must live as
// long as the window.
AreaSearchWindow::AreaSearchWindow(
    FenceContext context, std::function<std::vector<VehicleRecord *>()> vehicles, QWidget *parent)
    : QWidget(parent)
    , m_ctx(std::move(context))
    , m_vehicles(std::move(vehicles))
{
    setWindowTitle(QStringLiteral("车辆搜索"));
    setWindowFlag(Qt::Window);
    resize(760, 460);
    auto *layout = new QVBoxLayout(this);
    list = new QTreeWidget(this);
    list->setObjectName(QStringLiteral("searchlist"));
    list->setAccessibleName(QStringLiteral("搜索结果"));
    list->setRootIsDecorated(false);
    list->setHeaderLabels({QStringLiteral("序号"), QStringLiteral("车牌"), QStringLiteral("时间"),
        QStringLiteral("单位"), QStringLiteral("速度"), QStringLiteral("方向"),
        QStringLiteral("位置")});
    layout->addWidget(list, 1);
    auto *label = new QLabel(QStringLiteral("调度短信："), this);
    memo = new QPlainTextEdit(this);
    memo->setAccessibleName(QStringLiteral("调度短信"));
    // Tab moves on to the next control instead of typing a tab, which keeps the buttons reachable
    // from the keyboard.
    memo->setTabChangesFocus(true);
    memo->setMaximumHeight(90);
    label->setBuddy(memo);
    layout->addWidget(label);
    layout->addWidget(memo);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *send = new QPushButton(QStringLiteral("短信调度"), this);
    auto *quit = new QPushButton(QStringLiteral("退出"), this);
    buttons->addWidget(send);
    buttons->addWidget(quit);
    layout->addLayout(buttons);
    connect(send, &QPushButton::clicked, this, &AreaSearchWindow::dispatch);
    connect(quit, &QPushButton::clicked, this, &QWidget::close);
}

void AreaSearchWindow::searchRectangle(double x1, double y1, double x2, double y2)
{
    m_rect = {x1, y1, x2, y2};
    run();
}

void AreaSearchWindow::searchRectangleText(const QString &text)
{
    if (const auto r = areasearch::parseRectangle(text))
        m_rect = *r;
    run();
}

void AreaSearchWindow::run()
{
    list->clear();
    // Calling an empty std::function would throw, so an unset callback counts as no vehicles.
    m_rows
        = areasearch::search(m_rect, m_vehicles ? m_vehicles() : std::vector<VehicleRecord *> {});
    int n = 0;
    for (const auto &r : m_rows) {
        // Items must stay in the order of m_rows; sorting the list would send the message to the
        // wrong vehicles.
        auto *item = new QTreeWidgetItem(list,
            {QString::number(++n), r.plate, r.time, r.company, r.speed, r.direction, r.place});
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(0, Qt::Checked);
    }
    // The window may still be open behind others from an earlier search.
    show();
    raise();
    activateWindow();
}

void AreaSearchWindow::dispatch()
{
    const QString text = memo->toPlainText().trimmed();
    if (text.isEmpty()) {
        appdialogs::prompt(this, QStringLiteral("请输入短信内容！"));
        return;
    }
    if (m_ctx.sendLine && m_ctx.encrypt) {
        // Encrypted once, as the ticked vehicles all get the same text.
        const QString hex = m_ctx.encrypt(text);
        for (int i = 0; i < list->topLevelItemCount() && i < int(m_rows.size()); ++i) {
            if (list->topLevelItem(i)->checkState(0) != Qt::Checked)
                continue;
            const auto &row = m_rows[size_t(i)];
            // The notice follows only when sendLine returns true.
            if (m_ctx.sendLine(areasearch::dispatchLine(row.deviceNo, hex)) && m_ctx.notify)
                m_ctx.notify(areasearch::dispatchNotice(row.plate));
        }
    }
    close();
}
