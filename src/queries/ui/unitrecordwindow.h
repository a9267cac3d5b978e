#pragma once
// "单位信息编辑": one unit record, read with Q003 and saved or deleted with U001 / U006, each on
// a worker.
#include "queries/ui/recordwindow.h"

class UnitRecordWindow : public RecordWindow
{
    Q_OBJECT
public:
    explicit UnitRecordWindow(const QueryContext &context, QWidget *parent = nullptr);

    // Starts reading the unit (loadEnded() follows).
    void load(const QString &unitId);
    int recordId() const { return m_id; }
    QComboBox *parentBox() const { return m_parent; }
    QLineEdit *edit(const QString &element) const { return m_edits.value(element); }
    QPlainTextEdit *remark() const { return m_remark; }

    void saveAndNew();
    void deleteRecord();
    records::Fields fields() const;

private:
    void saveThen(Then then) override;
    void clearRecord() override;
    void showRecord(const records::RecordRead &r);
    bool takeSaveReply(const records::Fields &f, const std::optional<records::PostReply> &reply);

    int m_id = -1;
    QComboBox *m_parent;
    QHash<QString, QLineEdit *> m_edits;
    QPlainTextEdit *m_remark;
};
