#pragma once
// The alarm window ("报警信息"): docked in the main window's "报警监控" tab, or a free window on
// top of all others. Its rows live and die with it. The commands it offers are carried out by
// whoever owns it (the alarm handling); the window only reports what was chosen.
#include <QWidget>

class AlarmListModel;
class QCheckBox;
class QMenu;
class QTableView;

class AlarmWindow : public QWidget
{
    Q_OBJECT
public:
    AlarmWindow(bool docked, QWidget *parent = nullptr);
    ~AlarmWindow() override;

    bool isDocked() const { return m_docked; }
    AlarmListModel *model() const { return m_model; }
    QTableView *list() const { return m_list; }
    // The selected row, -1 when none.
    int selectedRow() const;
    // "导出" to a chosen file; false when the file could not be written.
    bool exportTo(const QString &path);

Q_SIGNALS:
    void stopSoundRequested();
    void cancelRowRequested(int row);
    void cancelAllRequested();
    void dispatchRequested();
    void vehicleActivated(const QString &deviceNo); // row double click: show it on the map
    void vehicleRecordRequested(const QString &deviceNo, const QString &plate); // "车辆属性"
    // A selected row without a place text.
    void placeNeeded(quint64 rowId, double lon, double lat);

private:
    void exportAsked();
    void rowSelected();

    bool m_docked;
    AlarmListModel *m_model;
    QTableView *m_list;
    QCheckBox *m_all;
    QMenu *m_menu;
};
