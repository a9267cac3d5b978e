/*
 * Lets the operator write a short message by hand, take it from a preset or fill in the weather
 * text. The presets are read once, in the constructor, while the weather source is handed in later
 * and asked on each click. Presets and weather replace the whole edit text, and messageText
 * shortens that text for sending only after OK.
 */
#include "commands/ui/dispatchmessagedialog.h"

#include "commands/commandlines.h"
#include "core/gbk.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>

DispatchMessageDialog::DispatchMessageDialog(const QString &programDir, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("Tfrmmsgdlg"));
    setWindowTitle(QStringLiteral("调度信息"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(
        QStringLiteral("注：自定义短信内容，保存到 info.txt 文件，放置在程序res目录下即可。"),
        this));
    auto *editLabel = new QLabel(QStringLiteral("短信内容（最长125个汉字）："), this);
    m_edit = new QTextEdit(this);
    m_edit->setObjectName(QStringLiteral("messageEdit"));
    m_edit->setAcceptRichText(false);
    // Tab moves on to the next control instead of putting a tab character into the message.
    m_edit->setTabChangesFocus(true);
    m_edit->setAccessibleName(QStringLiteral("短信内容"));
    editLabel->setBuddy(m_edit);
    layout->addWidget(editLabel);
    layout->addWidget(m_edit);
    auto *row = new QFormLayout;
    m_presets = new QComboBox(this);
    m_presets->setObjectName(QStringLiteral("presetBox"));
    row->addRow(QStringLiteral("默认信息："), m_presets);
    layout->addLayout(row);
    QFile info(QDir(programDir).filePath(QStringLiteral("res/info.txt")));
    if (info.open(QIODevice::ReadOnly)) {
        // Splitting at LF and cutting one CR handles both CRLF and LF files. A file that cannot be
        // opened leaves the list empty.
        for (QString line : gbk::decode(info.readAll()).split(u'\n')) {
            if (line.endsWith(u'\r'))
                line.chop(1);
            m_presets->addItem(line);
        }
        // A closing line break yields one empty piece: "A\r\nB\r\n" gives "A", "B" and "", and the
        // last is dropped. Empty lines further up stay as presets.
        if (m_presets->count() > 0 && m_presets->itemText(m_presets->count() - 1).isEmpty())
            m_presets->removeItem(m_presets->count() - 1);
    }
    // The first item added became the current one; -1 shows the box blank while the edit is still
    // empty.
    m_presets->setCurrentIndex(-1);
    // activated comes only from the user's choice, also for the entry already shown, so picking it
    // again restores an edited preset.
    connect(m_presets, &QComboBox::activated, this,
        [this](int index) { m_edit->setPlainText(m_presets->itemText(index)); });
    auto *buttons = new QDialogButtonBox(this);
    m_weather = buttons->addButton(QStringLiteral("天气"), QDialogButtonBox::ActionRole);
    m_weather->setObjectName(QStringLiteral("weatherButton"));
    m_weather->setEnabled(false);
    connect(m_weather, &QPushButton::clicked, this, [this] {
        // An empty answer leaves the typed text as it is.
        const QString weather = m_weatherSource ? m_weatherSource() : QString();
        if (!weather.isEmpty())
            m_edit->setPlainText(weather);
    });
    buttons->addButton(QStringLiteral("确定"), QDialogButtonBox::AcceptRole)
        ->setObjectName(QStringLiteral("okButton"));
    buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole)
        ->setObjectName(QStringLiteral("cancelButton"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

QString DispatchMessageDialog::text() const
{
    return m_edit->toPlainText();
}

void DispatchMessageDialog::setText(const QString &text)
{
    m_edit->setPlainText(text);
}

QString DispatchMessageDialog::messageText() const
{
    // The edit keeps its text after Cancel, so the dialog's result code has to decide here.
    if (result() != QDialog::Accepted)
        return {};
    return commandlines::fitDispatchText(text());
}

QStringList DispatchMessageDialog::presets() const
{
    QStringList out;
    for (int i = 0; i < m_presets->count(); ++i)
        out << m_presets->itemText(i);
    return out;
}

void DispatchMessageDialog::setWeatherSource(std::function<QString()> source)
{
    m_weatherSource = std::move(source);
    // An empty function disables the button again.
    m_weather->setEnabled(bool(m_weatherSource));
}
