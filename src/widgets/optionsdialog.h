#pragma once
// The options window ("系统配置"): a list of pages; each feature adds its own with addPage().
// "应用" saves every page, "确定" saves and closes, "取消" closes.
#include <QDialog>
#include <QWidget>

class QTabWidget;

// A page of the options window: load() each time the window is shown, save() on "应用"/"确定".
class OptionsPage : public QWidget
{
    Q_OBJECT
public:
    using QWidget::QWidget;
    virtual void load() = 0;
    virtual void save() = 0;
};

class OptionsDialog : public QDialog
{
    Q_OBJECT
public:
    explicit OptionsDialog(QWidget *parent = nullptr);

    // Takes the page over; pages show in the order they were added.
    void addPage(const QString &title, OptionsPage *page);
    QList<OptionsPage *> pages() const { return m_pages; }
    void apply();

protected:
    void showEvent(QShowEvent *event) override;

private:
    QTabWidget *m_tabs;
    QList<OptionsPage *> m_pages;
};
