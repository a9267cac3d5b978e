#pragma once
// "添加标注": saves a named map point to the service and shows it on the map.
#include "maps/fencecontext.h"

#include <QDialog>

class QLineEdit;
class QPushButton;

class MarkerDialog : public QDialog
{
    Q_OBJECT
public:
    MarkerDialog(FenceContext context, const QString &coordinates, QWidget *parent = nullptr);

    QLineEdit *pointEdit = nullptr;
    QLineEdit *nameEdit = nullptr;
    QPushButton *saveButton = nullptr;
    int fid = 0; // a marker number above 0 updates that marker
    void save();

private:
    FenceContext m_ctx;
};
