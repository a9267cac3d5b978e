#pragma once
// The dialogs of the terminal commands: alarm speed (`SpeedLimitDialog`) and the five terminal
// parameter dialogs. Each reads its controls into a parameter text built by
// commands/parameterlist; an empty result means cancelled or nothing to send.
#include "commands/parameterlist.h"

#include <QDialog>
#include <optional>

class QCheckBox;
class QLineEdit;
class QRadioButton;
class QSpinBox;
class QTimeEdit;
class QFormLayout;
class QVBoxLayout;

// OK/Cancel dialog whose OK may refuse (the dialog then stays open).
class CommandDialog : public QDialog
{
    Q_OBJECT
public:
    explicit CommandDialog(const QString &caption, QWidget *parent = nullptr);
    // The text built on OK; empty after Cancel.
    QString result() const { return m_result; }

protected:
    // The text to send, or nothing (and the dialog stays open) after telling the operator why.
    virtual std::optional<QString> build() = 0;
    QFormLayout *form() const { return m_form; }
    QVBoxLayout *body() const { return m_body; }
    void addButtons();
    static QSpinBox *numberBox(int value, QWidget *parent, const QString &hint = {});
    static QTimeEdit *timeBox(const QTime &time, QWidget *parent);

private:
    void accept() override;
    QFormLayout *m_form;
    QVBoxLayout *m_body;
    QString m_result;
};

// "限速设置" of "CS_LIMITSPEED": speed and seconds as typed.
class SpeedLimitDialog : public CommandDialog
{
    Q_OBJECT
public:
    explicit SpeedLimitDialog(QWidget *parent = nullptr);
    QString speedText() const;
    QString secondsText() const;

protected:
    std::optional<QString> build() override;

private:
    QLineEdit *m_speed;
    QLineEdit *m_seconds;
};

class TimedSpeedLimitDialog : public CommandDialog
{
    Q_OBJECT
public:
    explicit TimedSpeedLimitDialog(QWidget *parent = nullptr);

protected:
    std::optional<QString> build() override;

private:
    QLineEdit *m_duration;
    QLineEdit *m_interval;
};

class FatigueDialog : public CommandDialog
{
    Q_OBJECT
public:
    explicit FatigueDialog(QWidget *parent = nullptr);

protected:
    std::optional<QString> build() override;

private:
    QCheckBox *m_on[4];
    QSpinBox *m_minutes[4];
    QCheckBox *m_night;
    QCheckBox *m_nightSwitch;
    QTimeEdit *m_start;
    QTimeEdit *m_end;
    QSpinBox *m_nightContinuous;
    QSpinBox *m_nightRest;
};

// Reads and keeps its values in "conf.ini" section "YJCS".
class NightSpeedDialog : public CommandDialog
{
    Q_OBJECT
public:
    NightSpeedDialog(const QString &programDir, QWidget *parent = nullptr);

protected:
    std::optional<QString> build() override;

private:
    QString m_programDir;
    QTimeEdit *m_start;
    QTimeEdit *m_end;
    QSpinBox *m_percent;
    QSpinBox *m_daySpeed;
    QCheckBox *m_switch;
};

// Reads and keeps its values in "conf.ini" section "JXSD".
class CurfewDialog : public CommandDialog
{
    Q_OBJECT
public:
    CurfewDialog(const QString &programDir, QWidget *parent = nullptr);

protected:
    std::optional<QString> build() override;

private:
    QString m_programDir;
    QTimeEdit *m_start;
    QTimeEdit *m_end;
    QCheckBox *m_switch;
};

class AutoPhotoDialog : public CommandDialog
{
    Q_OBJECT
public:
    explicit AutoPhotoDialog(QWidget *parent = nullptr);

protected:
    std::optional<QString> build() override;

private:
    struct Group
    {
        QCheckBox *channels[4];
        QCheckBox *on;
        QSpinBox *interval;
        QRadioButton *upload;
        parameterlist::PhotoGroup read() const;
    };
    Group makeGroup(
        const QString &title, const QString &intervalCaption, bool uploadChosen, const char *name);
    Group m_timed;
    Group m_distance;
};
