#pragma once
// The column chooser "设置": a check list of the list's columns and "全选".
#include <QDialog>

class QCheckBox;
class QListWidget;

class ColumnSetupDialog : public QDialog
{
    Q_OBJECT
public:
    ColumnSetupDialog(
        const QStringList &captions, const QList<bool> &visible, QWidget *parent = nullptr);
    QList<bool> visibility() const;
    QListWidget *list() const { return m_list; }
    QCheckBox *selectAll() const { return m_all; }

private:
    QListWidget *m_list;
    QCheckBox *m_all;
};
