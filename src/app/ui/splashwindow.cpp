/*
 * Builds a frameless splash of fixed size from labels in nested layouts. The constructor creates
 * everything once, and the show handler only positions the window, so it is centred again at each
 * showing.
 */
#include "app/ui/splashwindow.h"

#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>

SplashWindow::SplashWindow(QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint)
{
    // The style sheet below selects the gradient by this object name, so the two must change
    // together.
    setObjectName(QStringLiteral("TfrmWelcome"));
    setWindowTitle(QStringLiteral("欢迎"));
    setStyleSheet(
        QStringLiteral("#TfrmWelcome { background: qlineargradient(x1:0, y1:0, x2:0, y2:1,"
                       " stop:0 #1f4e79, stop:1 #2e75b6); } QLabel { color: white; }"));
    auto *title = new QLabel(QStringLiteral("北斗车辆监控管理信息系统"), this);
    QFont f = title->font();
    f.setPointSizeF(f.pointSizeF() * 1.8);
    f.setBold(true);
    title->setFont(f);
    auto *wait = new QLabel(QStringLiteral("正在输入登录参数，请稍候……"), this);
    auto *version = new QLabel(QStringLiteral("版本：4.3"), this);
    auto *vendor = new QLabel(QStringLiteral("Quenmark 北斗定位服务"), this);
    vendor->setObjectName(QStringLiteral("vendorLabel"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(30, 30, 30, 20);
    layout->addWidget(title, 0, Qt::AlignCenter);
    // This stretch and the equal one after the waiting text share the spare height and keep that
    // text midway.
    layout->addStretch(1);
    layout->addWidget(wait, 0, Qt::AlignCenter);
    layout->addStretch(1);
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(version);
    bottom->addStretch(1);
    bottom->addWidget(vendor);
    layout->addLayout(bottom);
    setFixedSize(480, 260);
}

void SplashWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The available area leaves out task bars. An area of 1920x1040 at the origin gives (959,519)
    // - (239,129) = (720,390).
    if (const QScreen *screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());
}
