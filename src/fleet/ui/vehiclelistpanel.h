#pragma once
// The bottom tab "车辆监控": toolbar, unit/state/quick-search boxes and the vehicle list.
#include "fleet/vehiclerecord.h"

#include <QList>
#include <QWidget>

class QAction;
class QComboBox;
class QStringListModel;
class QToolBar;
class VehicleListModel;
class VehicleListView;

// The list toolbar's entries that other features carry out.
enum class ListTool { Locate, VehicleInfo, Photograph, Video };

class VehicleListPanel : public QWidget
{
    Q_OBJECT
public:
    explicit VehicleListPanel(VehicleListModel *model, QWidget *parent = nullptr);

    VehicleListView *gpslistview() const { return m_view; }
    QComboBox *unitBox() const { return m_unit; } // ComboBox1
    QComboBox *stateBox() const { return m_state; } // cbb1
    QComboBox *searchBox() const { return m_search; } // carksq
    QToolBar *toolBar() const { return m_toolbar; }
    VehicleListModel *model() const { return m_model; }

    VehicleRecord *currentVehicle() const;
    // Makes the vehicle the only selected and focused row, scrolled to the centre.
    void selectVehicle(const VehicleRecord *vehicle);

    void setSearchItems(const QStringList &items);
    void setGroupChoices(const QStringList &choices);
    // Unit box and state box as they stand now.
    void applyFilter();
    // The state box back on "忽略过滤", and the rows with it.
    void resetStateFilter();
    // Steps to the next vehicle matching the quick search text; false without a match.
    bool quickSearch();
    // The quick search key: trimmed, cut before the first ",", trimmed again.
    static QString searchKey(const QString &text);
    // The entry's caption on the toolbar (also its action's object name).
    static QString toolCaption(ListTool tool);

    // Column layout: the three stored values (only columns 4 and up take them).
    void applyColumnLayout(
        const QString &headerColumns, const QString &widths, const QString &positions);
    QString headerColumnsText() const;
    QString widthsText() const;
    QString positionsText() const;
    QList<bool> columnVisibility() const;
    void setColumnVisibility(const QList<bool> &visible); // column 0 stays visible
    int columnWidth(int column) const;
    // "设置显示列": the chooser; on "确定" applies it and emits headerColumnsChanged.
    void chooseColumns();

    // "导出": save dialog, overwrite question, file, "导出完成".
    void exportCsv();
    static QString csvFileName(const QString &chosen);
    bool writeCsv(const QString &path) const;

Q_SIGNALS:
    // A toolbar entry handled elsewhere, for the focused row's device (empty without one).
    void toolCommand(ListTool tool, const QString &deviceNo);
    // A quick search found this vehicle: show it on the map, centred.
    void vehicleFound(const QString &deviceNo);
    void headerColumnsChanged(const QString &headerColumns);

private:
    void applyDefaultLayout();
    void typedToSearch(const QString &text);

    VehicleListModel *m_model;
    QToolBar *m_toolbar;
    QComboBox *m_unit;
    QComboBox *m_state;
    QComboBox *m_search;
    QStringListModel *m_searchItems;
    VehicleListView *m_view;
    QList<int> m_widths; // widths of hidden columns are kept here too
};
