#pragma once
// "车辆信息编辑": one vehicle record of the service, read with Q004 and saved or deleted with
// U002 / U005 on a worker; the fleet model follows each change as its reply arrives.
#include "queries/ui/recordwindow.h"

#include <QHash>

class QCheckBox;
class QDateEdit;
class QListWidget;

class VehicleRecordWindow : public RecordWindow
{
    Q_OBJECT
public:
    enum class Mode { Edit, ReadOnly };
    VehicleRecordWindow(
        const QueryContext &context, Mode mode = Mode::Edit, QWidget *parent = nullptr);

    // Starts reading the record with that id (loadEnded() follows). The window forgets the
    // vehicle it held at once: a refused or failed read leaves it in the new-record state with
    // that id, a partial one with the elements it gave.
    void load(const QString &vehicleId);
    int recordId() const { return m_id; }
    QString previousDeviceNo() const { return m_previousDevice; }

    QLineEdit *edit(const QString &element) const { return m_edits.value(element); }
    QComboBox *box(const QString &element) const { return m_boxes.value(element); }
    QComboBox *unitBox() const { return m_unit; }
    QDateEdit *installDate() const { return m_installDate; }
    QPlainTextEdit *remark() const { return m_remark; }
    QListWidget *platforms() const { return m_platforms; }

    // The toolbar commands besides save() and saveAndClose().
    void saveAndNew();
    void deleteRecord();

    // The values the window would send now.
    records::Fields fields() const;

private:
    void saveThen(Then then) override;
    void clearRecord() override;
    void showRecord(const records::RecordRead &r);
    // The reply of a save taken in; true when done.
    bool takeSaveReply(const records::Fields &f, const std::optional<records::PostReply> &reply);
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
