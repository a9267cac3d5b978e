/*
 * Collects terminal settings in dialogs and turns them into one command text on OK. A subclass
 * constructor places its controls in form() or body() and adds the buttons below them; OK then
 * runs CommandDialog::accept, which asks the subclass's build() for the text. A returned text is
 * stored for result() and closes the dialog, while no value keeps it open. The night speed and
 * curfew dialogs also load their values from the ini file when constructed and write them back in
 * build(), so Cancel leaves the file alone.
 */
#include "commands/ui/parameterdialogs.h"

#include "commands/confini.h"
#include "widgets/appdialogs.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimeEdit>
#include <QVBoxLayout>
#include <limits>

CommandDialog::CommandDialog(const QString &caption, QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(caption);
    m_body = new QVBoxLayout(this);
    m_form = new QFormLayout;
    // The form goes in first, so whatever a subclass adds to body() appears below the form rows. A
    // dialog that uses only body() leaves the form empty.
    m_body->addLayout(m_form);
}

// Call this after the other controls are in place: the button row is appended to the body and
// would otherwise sit above them.
void CommandDialog::addButtons()
{
    auto *buttons = new QDialogButtonBox(this);
    buttons->addButton(QStringLiteral("确定"), QDialogButtonBox::AcceptRole)
        ->setObjectName(QStringLiteral("okButton"));
    buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole)
        ->setObjectName(QStringLiteral("cancelButton"));
    // OK leads to the accept of this class, which may refuse; Cancel goes straight to
    // QDialog::reject and leaves m_result untouched.
    connect(buttons, &QDialogButtonBox::accepted, this, &CommandDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    m_body->addWidget(buttons);
}

QSpinBox *CommandDialog::numberBox(int value, QWidget *parent, const QString &hint)
{
    // Dividing the limits by 60 means that a value from this box times 60 still fits an int:
    // 2147483647 / 60 is 35791394, and 35791394 * 60 is 2147483640.
    auto *box = new QSpinBox(parent);
    // No range of their own: what is typed is sent.
    box->setRange(std::numeric_limits<int>::min() / 60, std::numeric_limits<int>::max() / 60);
    // Must follow setRange: a new spin box spans 0 to 99 and would clamp a preset such as 960 to
    // 99.
    box->setValue(value);
    box->setToolTip(hint);
    return box;
}

QTimeEdit *CommandDialog::timeBox(const QTime &time, QWidget *parent)
{
    auto *box = new QTimeEdit(time, parent);
    box->setDisplayFormat(QStringLiteral("HH:mm"));
    return box;
}

void CommandDialog::accept()
{
    // The test is for a value, not for a non-empty text, so an empty string from build() would
    // also close the dialog. m_result is set before QDialog::accept so that receivers of the
    // accepted signal can already read it.
    if (const auto text = build()) {
        m_result = *text;
        QDialog::accept();
    }
}

static QLineEdit *edit(const QString &text, const char *name, QWidget *parent)
{
    auto *e = new QLineEdit(text, parent);
    e->setObjectName(QLatin1String(name));
    return e;
}

SpeedLimitDialog::SpeedLimitDialog(QWidget *parent)
    : CommandDialog(QStringLiteral("限速设置"), parent)
{
    setObjectName(QStringLiteral("Tfrmsetspeed"));
    auto *speedBox = new QCheckBox(QStringLiteral("超速速度(公里)："), this);
    speedBox->setChecked(true);
    m_speed = edit(QStringLiteral("100"), "speedEdit", this);
    // addRow makes a buddy label only from a text caption. This row's caption is a check box, so
    // the field gets its accessible name by hand.
    m_speed->setAccessibleName(speedBox->text());
    form()->addRow(speedBox, m_speed);
    m_seconds = edit(QStringLiteral("0"), "secondsEdit", this);
    form()->addRow(QStringLiteral("超速时间(秒）："), m_seconds);
    form()->addRow(new QCheckBox(QStringLiteral("时间参数"), this));
    // Kept as the terminal's dialog has it; the line does not carry it.
    auto *voice = edit(QStringLiteral("10"), "voiceEdit", this);
    auto *voiceLabel = new QLabel(QStringLiteral("语音提示时间（秒）："), this);
    form()->addRow(voiceLabel, voice);
    voice->hide();
    voiceLabel->hide();
    addButtons();
}

QString SpeedLimitDialog::speedText() const
{
    return m_speed->text();
}

QString SpeedLimitDialog::secondsText() const
{
    return m_seconds->text();
}

std::optional<QString> SpeedLimitDialog::build()
{
    // Both fields go out as typed, without trimming or a number check; the untouched dialog gives
    // "100,0".
    return m_speed->text() + u',' + m_seconds->text();
}

TimedSpeedLimitDialog::TimedSpeedLimitDialog(QWidget *parent)
    : CommandDialog(QStringLiteral("限速设置"), parent)
{
    setObjectName(QStringLiteral("Tfrmsetspeedtime"));
    m_duration = edit(QStringLiteral("30"), "durationEdit", this);
    m_interval = edit(QStringLiteral("30"), "intervalEdit", this);
    form()->addRow(QStringLiteral("超速持续时间(秒）："), m_duration);
    form()->addRow(QStringLiteral("紧急报警间隔(秒）："), m_interval);
    addButtons();
}

std::optional<QString> TimedSpeedLimitDialog::build()
{
    // The untouched dialog gives "0056=30;0028=30".
    return parameterlist::alarmParameters(m_duration->text(), m_interval->text());
}

FatigueDialog::FatigueDialog(QWidget *parent)
    : CommandDialog(QStringLiteral("疲劳驾驶参数设置"), parent)
{
    setObjectName(QStringLiteral("Tfrmpljs"));
    // A default-constructed Fatigue supplies the presets, so the dialog shares them with the
    // struct that build() fills.
    const parameterlist::Fatigue d;
    auto *group = new QGroupBox(QStringLiteral("疲劳驾驶参数"), this);
    auto *groupForm = new QFormLayout(group);
    const QString captions[4]
        = {QStringLiteral("连续驾驶时长（分钟）："), QStringLiteral("当天累计驾驶时长（分钟）："),
            QStringLiteral("最小休息时长（分钟）："), QStringLiteral("疲劳驾驶预警差值：")};
    // The captions, states and values share one index order: 0 continuous, 1 daily, 2 rest, 3
    // warning. build() reads the controls back by the same numbers, so a change of order has to be
    // made in all of these places.
    const bool on[4] = {d.continuousOn, d.dailyOn, d.restOn, d.warningOn};
    const int values[4] = {d.continuous, d.daily, d.rest, d.warning};
    for (int i = 0; i < 4; ++i) {
        m_on[i] = new QCheckBox(captions[i], group);
        m_on[i]->setObjectName(QStringLiteral("fatigueBox%1").arg(i));
        m_on[i]->setChecked(on[i]);
        m_minutes[i] = numberBox(values[i], group, QStringLiteral("0：不进行设置"));
        m_minutes[i]->setObjectName(QStringLiteral("fatigueMinutes%1").arg(i));
        m_minutes[i]->setAccessibleName(captions[i]);
        groupForm->addRow(m_on[i], m_minutes[i]);
    }
    body()->addWidget(group);
    auto *night = new QGroupBox(this);
    auto *nightForm = new QFormLayout(night);
    // Starts unticked, which agrees with the nightOn preset.
    m_night = new QCheckBox(QStringLiteral("设置夜间疲劳驾驶参数"), night);
    m_night->setObjectName(QStringLiteral("nightBox"));
    m_nightSwitch = new QCheckBox(QStringLiteral("夜间开关"), night);
    m_nightSwitch->setObjectName(QStringLiteral("nightSwitch"));
    m_nightSwitch->setChecked(true);
    nightForm->addRow(m_night);
    nightForm->addRow(m_nightSwitch);
    auto *times = new QHBoxLayout;
    // Nothing requires the end to be later than the start: the preset span of 22:00 to 06:00 runs
    // across midnight.
    m_start = timeBox(d.nightStart, night);
    m_end = timeBox(d.nightEnd, night);
    m_start->setAccessibleName(QStringLiteral("夜间时间段开始"));
    m_end->setAccessibleName(QStringLiteral("夜间时间段结束"));
    times->addWidget(m_start);
    times->addWidget(m_end);
    nightForm->addRow(QStringLiteral("夜间时间段："), times);
    m_nightContinuous = numberBox(d.nightContinuous, night, QStringLiteral("0：无夜间疲劳驾驶"));
    m_nightRest = numberBox(d.nightRest, night, QStringLiteral("0：不进行设置"));
    nightForm->addRow(QStringLiteral("连续驾驶时长（分钟）："), m_nightContinuous);
    nightForm->addRow(QStringLiteral("最小休息时长（分钟）："), m_nightRest);
    body()->addWidget(night);
    addButtons();
}

std::optional<QString> FatigueDialog::build()
{
    // Values of unticked rows are handed over too, next to their flags; nothing is filtered here.
    parameterlist::Fatigue f;
    f.continuousOn = m_on[0]->isChecked();
    f.continuous = m_minutes[0]->value();
    f.dailyOn = m_on[1]->isChecked();
    f.daily = m_minutes[1]->value();
    f.restOn = m_on[2]->isChecked();
    f.rest = m_minutes[2]->value();
    f.warningOn = m_on[3]->isChecked();
    f.warning = m_minutes[3]->value();
    f.nightOn = m_night->isChecked();
    f.nightSwitch = m_nightSwitch->isChecked();
    f.nightStart = m_start->time();
    f.nightEnd = m_end->time();
    f.nightContinuous = m_nightContinuous->value();
    f.nightRest = m_nightRest->value();
    return parameterlist::fatigue(f);
}

NightSpeedDialog::NightSpeedDialog(const QString &programDir, QWidget *parent)
    : CommandDialog(QStringLiteral("夜间超速参数设置"), parent)
    , m_programDir(programDir)
{
    setObjectName(QStringLiteral("Tfrmyjcs"));
    // These values only fill the controls at first; the stored ones replace them at the end of the
    // constructor.
    const confini::NightSpeedValues designed;
    auto *times = new QHBoxLayout;
    m_start = timeBox(designed.start, this);
    m_end = timeBox(designed.end, this);
    m_start->setObjectName(QStringLiteral("startTime"));
    m_end->setObjectName(QStringLiteral("endTime"));
    m_start->setAccessibleName(QStringLiteral("夜间时间段开始"));
    m_end->setAccessibleName(QStringLiteral("夜间时间段结束"));
    times->addWidget(m_start);
    times->addWidget(m_end);
    form()->addRow(QStringLiteral("夜间时间段："), times);
    m_percent = numberBox(designed.percent, this);
    m_percent->setObjectName(QStringLiteral("percentBox"));
    form()->addRow(QStringLiteral("夜间速度百分比："), m_percent);
    m_daySpeed = numberBox(designed.daySpeed, this, QStringLiteral("0：不进行设置"));
    m_daySpeed->setObjectName(QStringLiteral("daySpeedBox"));
    form()->addRow(QStringLiteral("白天最大速度："), m_daySpeed);
    m_switch = new QCheckBox(QStringLiteral("夜间开关"), this);
    // The switch is not among the values kept in the ini file, so a new dialog starts with it
    // ticked whatever was sent last.
    m_switch->setChecked(true);
    form()->addRow(m_switch);
    addButtons();

    // The controls take stored.values in either case, and an error text is reported afterwards.
    // The message gets parent as its owner because this dialog is not on screen yet.
    const auto stored = confini::readNightSpeed(IniFile(confini::path(programDir)));
    m_start->setTime(stored.values.start);
    m_end->setTime(stored.values.end);
    m_daySpeed->setValue(stored.values.daySpeed);
    m_percent->setValue(stored.values.percent);
    if (!stored.error.isEmpty())
        appdialogs::error(parent, stored.error);
}

std::optional<QString> NightSpeedDialog::build()
{
    // Filled by position: switch, percent, day speed, start, end. The list for writeNightSpeed
    // below has the day speed before the percentage; both are plain ints, so the compiler would
    // not notice a swap.
    const parameterlist::NightSpeed n {m_switch->isChecked(), m_percent->value(),
        m_daySpeed->value(), m_start->time(), m_end->time()};
    // The values are stored on OK, before the text is returned, and the next dialog opened for
    // this program directory reads them from the same path.
    IniFile ini(confini::path(m_programDir));
    confini::writeNightSpeed(ini, {n.start, n.end, n.daySpeed, n.percent});
    return parameterlist::nightSpeed(n);
}

CurfewDialog::CurfewDialog(const QString &programDir, QWidget *parent)
    : CommandDialog(QStringLiteral("禁行时间段参数设置"), parent)
    , m_programDir(programDir)
{
    setObjectName(QStringLiteral("Tfrmjxsjd"));
    const confini::ForbiddenValues designed;
    auto *times = new QHBoxLayout;
    m_start = timeBox(designed.start, this);
    m_end = timeBox(designed.end, this);
    m_start->setObjectName(QStringLiteral("startTime"));
    m_end->setObjectName(QStringLiteral("endTime"));
    m_start->setAccessibleName(QStringLiteral("时间段开始"));
    m_end->setAccessibleName(QStringLiteral("时间段结束"));
    times->addWidget(m_start);
    times->addWidget(m_end);
    form()->addRow(QStringLiteral("时间段："), times);
    m_switch = new QCheckBox(QStringLiteral("夜间开关"), this);
    // As in the night speed dialog, the switch is not stored and starts ticked.
    m_switch->setChecked(true);
    form()->addRow(m_switch);
    addButtons();

    // Replaces the designed times with the stored ones before any error is reported.
    const auto stored = confini::readForbidden(IniFile(confini::path(programDir)));
    m_start->setTime(stored.values.start);
    m_end->setTime(stored.values.end);
    if (!stored.error.isEmpty())
        appdialogs::error(parent, stored.error);
}

std::optional<QString> CurfewDialog::build()
{
    // Filled by position, and start and end have the same type, so their order here and in
    // writeForbidden must be kept by hand.
    const parameterlist::ForbiddenHours f {m_switch->isChecked(), m_start->time(), m_end->time()};
    IniFile ini(confini::path(m_programDir));
    confini::writeForbidden(ini, {f.start, f.end});
    return parameterlist::forbiddenHours(f);
}

// Builds one group box, appends it to the body and returns pointers to the controls that read()
// needs. The widgets belong to the box through Qt's parent chain, so the returned Group can be
// copied freely and must not delete them. The name keeps object names apart: "timed" gives
// "timedChannel1" to "timedChannel4".
AutoPhotoDialog::Group AutoPhotoDialog::makeGroup(
    const QString &title, const QString &intervalCaption, bool uploadChosen, const char *name)
{
    Group g {};
    auto *box = new QGroupBox(title, this);
    auto *layout = new QVBoxLayout(box);
    auto *channels = new QHBoxLayout;
    for (int i = 0; i < 4; ++i) {
        g.channels[i] = new QCheckBox(QStringLiteral("通道%1").arg(i + 1), box);
        g.channels[i]->setObjectName(
            QStringLiteral("%1Channel%2").arg(QLatin1String(name)).arg(i + 1));
        // Only channel 1 starts ticked, as in the PhotoGroup preset; captions count from 1, the
        // array from 0.
        g.channels[i]->setChecked(i == 0);
        channels->addWidget(g.channels[i]);
    }
    layout->addLayout(channels);
    auto *row = new QHBoxLayout;
    g.on = new QCheckBox(intervalCaption, box);
    g.on->setObjectName(QStringLiteral("%1On").arg(QLatin1String(name)));
    g.interval = new QSpinBox(box);
    // The same limits serve minutes and kilometres. 60 needs six bits, so an interval placed from
    // bit 17 reaches bit 22 at most.
    g.interval->setRange(1, 60);
    g.interval->setValue(1);
    g.interval->setObjectName(QStringLiteral("%1Interval").arg(QLatin1String(name)));
    g.interval->setAccessibleName(intervalCaption);
    row->addWidget(g.on);
    row->addWidget(g.interval);
    layout->addLayout(row);
    auto *modes = new QHBoxLayout;
    g.upload = new QRadioButton(QStringLiteral("上传"), box);
    g.upload->setObjectName(QStringLiteral("%1Upload").arg(QLatin1String(name)));
    // Not kept in Group, because read() looks at the upload button alone: this choice and no
    // choice at all both give upload = false.
    auto *store = new QRadioButton(QStringLiteral("存储"), box);
    auto *exclusive = new QButtonGroup(box);
    // Neither chosen at start in the distance group: the group may not be exclusive yet.
    exclusive->setExclusive(uploadChosen);
    exclusive->addButton(g.upload);
    exclusive->addButton(store);
    g.upload->setChecked(uploadChosen);
    // The first click makes the group exclusive from then on, and setChecked makes sure the
    // clicked button is the one selected. Later clicks simply move the selection between the two.
    connect(exclusive, &QButtonGroup::buttonClicked, box, [exclusive](QAbstractButton *b) {
        exclusive->setExclusive(true);
        b->setChecked(true);
    });
    modes->addWidget(g.upload);
    modes->addWidget(store);
    layout->addLayout(modes);
    body()->addWidget(box);
    return g;
}

parameterlist::PhotoGroup AutoPhotoDialog::Group::read() const
{
    parameterlist::PhotoGroup p;
    p.on = on->isChecked();
    // The index is kept, so channel 1 of the dialog is channels[0] of the result.
    for (int i = 0; i < 4; ++i)
        p.channels[size_t(i)] = channels[i]->isChecked();
    p.interval = interval->value();
    p.upload = upload->isChecked();
    return p;
}

AutoPhotoDialog::AutoPhotoDialog(QWidget *parent)
    : CommandDialog(QStringLiteral("图片自动汇报策略"), parent)
{
    setObjectName(QStringLiteral("Tfrmautopic"));
    // The call order is the order on screen: the timed group, with upload chosen, above the
    // distance group, where neither mode is chosen.
    m_timed = makeGroup(QStringLiteral("定时"), QStringLiteral("时间间隔（分）："), true, "timed");
    m_distance = makeGroup(
        QStringLiteral("定距"), QStringLiteral("距离间隔（千米）："), false, "distance");
    addButtons();
}

std::optional<QString> AutoPhotoDialog::build()
{
    // Both groups are passed on whether ticked or not; their on flags tell autoPhoto which of them
    // take part.
    const parameterlist::AutoPhoto r = parameterlist::autoPhoto(m_timed.read(), m_distance.read());
    if (!r.error.isEmpty()) {
        appdialogs::show(
            this, {QMessageBox::NoIcon, QStringLiteral("提示"), r.error, QMessageBox::Ok});
        // No value makes accept() keep the dialog open with its entries, so the operator can
        // correct them and press OK again.
        return std::nullopt;
    }
    return r.text;
}
