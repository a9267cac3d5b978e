#pragma once
// The desktop alert: a frameless, always-on-top pop-up at the bottom right of the screen that
// fades in, stays a few seconds and hides itself.
#include <QWidget>

class QLabel;
class QPropertyAnimation;
class QTimer;

class DesktopAlert : public QWidget
{
    Q_OBJECT
public:
    explicit DesktopAlert(QWidget *parent = nullptr);

    // Replaces any message; "<br>" in the text is a line break, everything else is plain text.
    void showMessage(const QString &text);
    QString messageText() const;
    void setStayMs(int ms);

private:
    void fadeOut();
    QLabel *m_icon;
    QLabel *m_text;
    QTimer *m_stay;
    QPropertyAnimation *m_fade;
};
