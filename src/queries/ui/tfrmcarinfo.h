#pragma once
// "车辆信息编辑": one vehicle record of the service, read with Q004 and saved or deleted with
// U002 / U005 on the UI thread; the fleet model follows each change at once.
#include "queries/ui/recordwindow.h"

#include <QHash>

class QCheckBox;
class QDateEdit;
class QListWidget;

class Tfrmcarinfo : public RecordWindow
{
    Q_OBJECT
public:
    enum class Mode { Edit, ReadOnly };
    Tfrmcarinfo(const QueryContext &context, Mode mode = Mode::Edit, QWidget *parent = nullptr);

    // Loads the record with that id; a refused or failed read leaves the window empty.
    void load(const QString &vehicleId);
    int recordId() const { return m_id; }
    QString previousDeviceNo() const { return m_previousDevice; }

    QLineEdit *edit(const QString &element) const { return m_edits.value(element); }
    QComboBox *box(const QString &element) const { return m_boxes.value(element); }
    QComboBox *unitBox() const { return m_unit; }
    QDateEdit *installDate() const { return m_installDate; }
    QPlainTextEdit *remark() const { return m_remark; }
    QListWidget *platforms() const { return m_platforms; }

    // The toolbar commands; save returns true when the record was saved (or the operator
    // chose not to fix a refused save).
    bool save() override;
    void saveAndNew();
    void deleteRecord();

    // The values the window would send now.
    records::Fields fields() const;

private:
    void clearTexts();
    void platformTicked();
    void applyRestriction();

    int m_id = -1;
    QString m_previousDevice;
    QHash<QString, QLineEdit *> m_edits;
    QHash<QString, QComboBox *> m_boxes;
    records::Fields m_carried; // not shown, sent back as loaded
    QComboBox *m_unit;
    QDateEdit *m_installDate;
    QPlainTextEdit *m_remark;
    QListWidget *m_platforms;
    QList<QPair<QString, QString>> m_platformEntries;
};
