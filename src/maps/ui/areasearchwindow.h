#pragma once
// "车辆搜索": the vehicles inside a rectangle drawn on the map, all ticked, and one dispatch
// message to the ticked ones.
#include "maps/areasearch.h"
#include "maps/fencecontext.h"

#include <QWidget>
#include <functional>
#include <vector>

class QPlainTextEdit;
class QTreeWidget;
struct VehicleRecord;

class AreaSearchWindow : public QWidget
{
    Q_OBJECT
public:
    // `vehicles`: the fleet model's device index, in its order.
    AreaSearchWindow(FenceContext context, std::function<std::vector<VehicleRecord *>()> vehicles,
        QWidget *parent = nullptr);

    void searchRectangle(double x1, double y1, double x2, double y2);
    // Four numbers "x1,y1,x2,y2"; anything else searches the previous rectangle again.
    void searchRectangleText(const QString &text);
    // "短信调度".
    void dispatch();

    QTreeWidget *list = nullptr;
    QPlainTextEdit *memo = nullptr;
    areasearch::Rectangle rectangle() const { return m_rect; }

private:
    void run();

    FenceContext m_ctx;
    std::function<std::vector<VehicleRecord *>()> m_vehicles;
    areasearch::Rectangle m_rect;
    std::vector<areasearch::Row> m_rows;
};
