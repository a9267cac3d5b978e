#pragma once
// The alarm kinds the operator has chosen (`alarmtype`), with the two substring rules that
// decide whether a report's alarm text raises an alarm and which kind it is.
#include <QString>
#include <QStringList>

class AlarmKinds
{
public:
    AlarmKinds();
    explicit AlarmKinds(const QString &text);

    QString text() const { return m_text; }
    void setText(const QString &text);
    QStringList kinds() const { return m_kinds; }

    // The alarm text occurs within the comma list; an empty text never does.
    bool raises(QStringView alarmText) const;
    // The first kind of the list that occurs within the alarm text; empty when none does.
    QString kindOf(QStringView alarmText) const;

private:
    QString m_text;
    QStringList m_kinds; // empty entries left out: they would match every text
};
