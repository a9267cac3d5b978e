#pragma once
// The side bar's "城市地图" tab: keyword box citykey with "确定", and the city tree cityviewlist1.
// Choosing a place asks for the map to be centred on it (centreRequested).
#include <QWidget>

class CityTreeModel;
struct CityNode;
class QLineEdit;
class QModelIndex;
class QPushButton;
class QTreeView;

class CityPanel : public QWidget
{
    Q_OBJECT
public:
    // model: the main window's city tree, loaded once; not owned.
    explicit CityPanel(CityTreeModel *model, QWidget *parent = nullptr);

    QLineEdit *keyEdit() const { return m_citykey; }
    QTreeView *treeView() const { return m_cityTree; }

public Q_SLOTS:
    // Runs the keyword search once with the box's text; selects and centres on the hit.
    void findCity();
    void centreOnCity(const QModelIndex &index);

Q_SIGNALS:
    // Longitude, latitude in WGS-84 degrees, unconverted.
    void centreRequested(double lon, double lat);

private:
    void expandFirstTopLevel();

    CityTreeModel *m_model;
    QLineEdit *m_citykey;
    QPushButton *m_findButton;
    QTreeView *m_cityTree;
    bool m_selectingHit = false;
};
