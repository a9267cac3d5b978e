#pragma once
// The dispatch message dialog ("调度信息", `DispatchMessageDialog`): kept for the program's life
// so that its text survives between uses; presets from "res\info.txt".
#include <QDialog>
#include <functional>

class QComboBox;
class QPushButton;
class QTextEdit;

class DispatchMessageDialog : public QDialog
{
    Q_OBJECT
public:
    explicit DispatchMessageDialog(const QString &programDir, QWidget *parent = nullptr);

    QString text() const;
    void setText(const QString &text);
    // The text to send after OK: at most 255 GBK bytes. Empty after Cancel or with no text.
    QString messageText() const;
    QStringList presets() const;

    // The weather panel's values as one message text ("" until the weather was loaded). Setting
    // it enables "天气".
    void setWeatherSource(std::function<QString()> source);
    QPushButton *weatherButton() const { return m_weather; }

private:
    QTextEdit *m_edit;
    QComboBox *m_presets;
    QPushButton *m_weather;
    std::function<QString()> m_weatherSource;
};
