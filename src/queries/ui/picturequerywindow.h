#pragma once
// "图像查询": stored pictures of a period (Q007), shown one per second on the picture page.
#include "queries/ui/querywindow.h"

#include <QStringList>

class QTimer;
class PictureBrowser;

class PictureQueryWindow : public QueryWindow
{
    Q_OBJECT
public:
    PictureQueryWindow(const QueryContext &context, QWidget *parent = nullptr);

    QComboBox *plateBox() const { return m_plate; }
    QComboBox *unitBox() const { return m_unit; }
    QDateEdit *startDate() const { return m_start.first; }
    QTimeEdit *startTime() const { return m_start.second; }
    QDateEdit *endDate() const { return m_end.first; }
    QTimeEdit *endTime() const { return m_end.second; }
    const QStringList &queue() const { return m_queue; }
    PictureBrowser *browser() const { return m_page; }
    // The page call made for one entry (plate, url, time), its texts as JavaScript strings.
    static QString addImageScript(const QString &entry);

Q_SIGNALS:
    void pictureShown(const QString &script);

protected:
    SearchTask::Job prepare() override;
    void deliver(QueryOutcome &&outcome) override;
    void showEvent(QShowEvent *event) override;

private:
    void loadPage();
    void tick();

    QComboBox *m_plate;
    QComboBox *m_unit;
    std::pair<QDateEdit *, QTimeEdit *> m_start;
    std::pair<QDateEdit *, QTimeEdit *> m_end;
    PictureBrowser *m_page = nullptr;
    QTimer *m_timer;
    QStringList m_queue;
};
