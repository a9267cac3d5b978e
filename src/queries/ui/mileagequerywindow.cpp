/*
 * Lets the operator give the span by days, by months or by exact times, each on its own stacked
 * page, and turns it into one mileage request. The index of the mode box picks both the visible
 * page and the mode used in prepare(), so item order, page order and that mapping must stay in
 * step. prepare() checks the range first; its job then fetches the reply and yields either an
 * error message or the rows for the given threshold. The chart is drawn from the table's model.
 */
#include "queries/ui/mileagequerywindow.h"

#include "fleet/fleetmodel.h"
#include "queries/historyqueries.h"
#include "queries/ui/statchartpanel.h"
#include "service/queryrequests.h"
#include "service/serviceclient.h"
#include "widgets/appdialogs.h"

#include <QAction>
#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTableView>
#include <QTimeEdit>

using namespace historyqueries;

MileageQueryWindow::MileageQueryWindow(const QueryContext &context, QWidget *parent)
    : QueryWindow(context, QStringLiteral("里程查询"), mileageColumns(), -1, parent)
{
    setObjectName(QStringLiteral("Tfrmmileageqy"));
    const FleetModel *fleet = context.fleet;
    m_plate = filterBox(fleet ? fleet->plates() : QStringList());
    m_unit = filterBox(fleet ? fleet->groupNames() : QStringList());
    m_mode = new QComboBox(this);
    m_mode->addItems(
        {QStringLiteral("天统计"), QStringLiteral("月统计"), QStringLiteral("时间段")});
    m_threshold = new QLineEdit(QStringLiteral("0"), this);
    m_threshold->setMaximumWidth(80);
    addCriterion(0, 0, QStringLiteral("车    牌："), m_plate);
    addCriterion(0, 1, QStringLiteral("单    位："), m_unit);
    addCriterion(1, 0, QStringLiteral("统计方式："), m_mode);
    addCriterion(1, 1, QStringLiteral("行驶里程>"), m_threshold);
    criteria()->addWidget(new QLabel(QStringLiteral("公里"), this), 1, 4);

    const QDate today = QDate::currentDate();
    m_panels = new QStackedWidget(this);
    // Pages are numbered in the order they are added: day 0, month 1 and, further down, period 2,
    // as in the items of m_mode.
    auto page = [this] {
        auto *w = new QWidget(m_panels);
        auto *f = new QFormLayout(w);
        f->setContentsMargins(0, 0, 0, 0);
        m_panels->addWidget(w);
        return f;
    };
    auto row = [this](QFormLayout *f, const QString &label, QWidget *control) {
        auto *l = new QLabel(label, this);
        l->setBuddy(control);
        // The accessible name is the label without its colon: "开始日期：" gives "开始日期".
        control->setAccessibleName(QString(label).remove(u'：'));
        f->addRow(l, control);
    };
    auto date = [this](const QDate &d) {
        auto *e = new QDateEdit(d, this);
        e->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        e->setCalendarPopup(true);
        return e;
    };
    QFormLayout *day = page();
    m_dayStart = date(today);
    m_dayEnd = date(today);
    row(day, QStringLiteral("开始日期："), m_dayStart);
    row(day, QStringLiteral("结束日期："), m_dayEnd);

    QFormLayout *month = page();
    const QStringList months
        = {QStringLiteral("一月"), QStringLiteral("二月"), QStringLiteral("三月"),
            QStringLiteral("四月"), QStringLiteral("五月"), QStringLiteral("六月"),
            QStringLiteral("七月"), QStringLiteral("八月"), QStringLiteral("九月"),
            QStringLiteral("十月"), QStringLiteral("十一月"), QStringLiteral("十二月")};
    // Capturing today by reference is fine because the function is called only within this
    // constructor.
    auto year = [this, &today] {
        auto *s = new QSpinBox(this);
        s->setRange(2000, 2099);
        s->setValue(today.year());
        return s;
    };
    m_startYear = year();
    m_endYear = year();
    m_startMonth = new QComboBox(this);
    m_startMonth->addItems(months);
    // Months count from 1 and items from 0, so May (5) selects index 4.
    m_startMonth->setCurrentIndex(today.month() - 1);
    m_endMonth = new QComboBox(this);
    m_endMonth->addItems(months);
    m_endMonth->setCurrentIndex(today.month() - 1);
    row(month, QStringLiteral("开始年份："), m_startYear);
    row(month, QStringLiteral("开始月份："), m_startMonth);
    row(month, QStringLiteral("结束年份："), m_endYear);
    row(month, QStringLiteral("结束月份："), m_endMonth);

    auto *periodPage = new QWidget(m_panels);
    m_panels->addWidget(periodPage);
    auto *grid = new QGridLayout(periodPage);
    grid->setContentsMargins(0, 0, 0, 0);
    const QDateTime now = QDateTime::currentDateTime();
    m_start = {date(now.date()), new QTimeEdit(now.time(), this)};
    m_end = {date(now.date()), new QTimeEdit(now.time(), this)};
    int r = 0;
    // The loop works on copies of the pairs, but these hold pointers, so the settings reach the
    // widgets of m_start and m_end.
    for (auto [label, pair] : {std::pair {QStringLiteral("开始时间："), m_start},
             std::pair {QStringLiteral("结束时间："), m_end}}) {
        pair.second->setDisplayFormat(QStringLiteral("HH:mm"));
        auto *l = new QLabel(label, this);
        l->setBuddy(pair.first);
        pair.first->setAccessibleName(QString(label).remove(u'：'));
        // The suffix gives the time picker a name different from that of the date picker beside
        // it.
        pair.second->setAccessibleName(QString(label).remove(u'：') + QStringLiteral("时刻"));
        grid->addWidget(l, r, 0);
        grid->addWidget(pair.first, r, 1);
        grid->addWidget(pair.second, r, 2);
        ++r;
    }
    criteria()->addWidget(m_panels, 2, 0, 1, 5);
    // Connected before the index is set, so the page follows the box from here on.
    connect(m_mode, &QComboBox::currentIndexChanged, m_panels, &QStackedWidget::setCurrentIndex);
    // The window opens on 月统计. The page is also set directly below, so box and page agree without
    // relying on the signal.
    m_mode->setCurrentIndex(1);
    m_panels->setCurrentIndex(1);

    connect(list()->horizontalHeader(), &QHeaderView::sectionClicked, model(),
        &QueryTableModel::headerClicked);
    connect(clearAction(), &QAction::triggered, model(), &QueryTableModel::clear);

    m_chart = new StatChartPanel(QStringLiteral("行驶里程图"), QStringLiteral("公里"), this);
    addBesideList(m_chart);
    // The chart takes the first MaxBars rows in the model's current order.
    m_chart->follow(
        model(), [this] { m_chart->setBars(statcharts::mileageBars(*model(), MaxBars)); });
}

SearchTask::Job MileageQueryWindow::prepare()
{
    queryrequests::MileageCriteria c;
    c.plate = m_plate->currentText().trimmed();
    c.unit = m_unit->currentText().trimmed();
    // Index 0 is day and 2 is period; every other index, including -1 for no selection, counts as
    // month.
    c.mode = m_mode->currentIndex() == 0 ? queryrequests::MileageMode::Day
        : m_mode->currentIndex() == 2    ? queryrequests::MileageMode::Period
                                         : queryrequests::MileageMode::Month;
    // The fields of all three pages are filled, whichever page is visible; c.mode records which
    // one was chosen.
    c.startDate = m_dayStart->date();
    c.endDate = m_dayEnd->date();
    c.start = instant(m_start.first, m_start.second);
    c.end = instant(m_end.first, m_end.second);
    c.year1 = m_startYear->text().trimmed();
    c.year2 = m_endYear->text().trimmed();
    // Item 0 (一月) becomes month 1 and item 11 becomes month 12.
    c.month1 = m_startMonth->currentIndex() + 1;
    c.month2 = m_endMonth->currentIndex() + 1;
    const QString range = queryrequests::mileageRangeMessage(c);
    // A text means the range was refused: it is shown, and the empty job stops the search before a
    // request is built.
    if (!range.isEmpty()) {
        message(range);
        return {};
    }
    const ServiceRequest request = context().service().mileage(c);
    // Read here because the job runs in the background and must not touch the box.
    const int threshold = thresholdOf(m_threshold->text());
    return [request, threshold](const std::atomic_bool &cancelled) {
        QueryOutcome o;
        const listreply::List l = ServiceClient::fetchList(request, &parseMileage, &cancelled);
        // An error found in the reply becomes the outcome's message, and the rows then stay empty.
        o.message = listreply::errorMessage(l);
        if (o.message.isEmpty())
            o.rows = mileageRows(l, threshold);
        return o;
    };
}

void MileageQueryWindow::exported()
{
    message(QStringLiteral("导出完成"));
}
