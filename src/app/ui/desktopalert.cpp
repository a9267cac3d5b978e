/*
 * Shows a short rich-text notice in a corner of the primary screen. showMessage starts a fade-in
 * and the stay timer together; when the timer runs out, fadeOut reverses the fade. Both directions
 * share one animation, so hiding is connected to its end only while fading out.
 */
#include "app/ui/desktopalert.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPropertyAnimation>
#include <QScreen>
#include <QStyle>
#include <QTimer>

DesktopAlert::DesktopAlert(QWidget *parent)
    : QWidget(parent,
        Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint
            | Qt::WindowDoesNotAcceptFocus)
    , m_icon(new QLabel(this))
    , m_text(new QLabel(this))
    , m_stay(new QTimer(this))
    , m_fade(new QPropertyAnimation(this, "windowOpacity", this))
{
    setAttribute(Qt::WA_ShowWithoutActivating);
    // A QWidget subclass does not paint a style sheet background without this attribute.
    setAttribute(Qt::WA_StyledBackground);
    setObjectName(QStringLiteral("desktopAlert"));
    setStyleSheet(
        QStringLiteral("#desktopAlert { background: #fffbe6; border: 1px solid #c9a227; }"));
    setAccessibleName(QStringLiteral("提示"));
    m_icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(32, 32));
    m_icon->setAlignment(Qt::AlignTop);
    m_text->setTextFormat(Qt::RichText);
    m_text->setWordWrap(true);
    m_text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    auto *layout = new QHBoxLayout(this);
    layout->addWidget(m_icon);
    layout->addWidget(m_text, 1);
    setFixedSize(300, 130);
    m_stay->setSingleShot(true);
    m_stay->setInterval(5000);
    connect(m_stay, &QTimer::timeout, this, &DesktopAlert::fadeOut);
    m_fade->setDuration(400);
}

void DesktopAlert::setStayMs(int ms)
{
    m_stay->setInterval(ms);
}

QString DesktopAlert::messageText() const
{
    return m_text->text();
}

void DesktopAlert::showMessage(const QString &text)
{
    // The service's texts are not markup: escape them and keep only the line breaks.
    QString html = text.toHtmlEscaped();
    // For example, "A<br>B & C" is escaped to "A&lt;br&gt;B &amp; C", and this step turns it into
    // "A<br>B &amp; C". "<BR>" counts too.
    html.replace(QLatin1String("&lt;br&gt;"), QLatin1String("<br>"), Qt::CaseInsensitive);
    m_text->setText(html);
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        // QRect::right() is left + width - 1: an area of 1920 x 1040 at the origin puts the pop-up
        // at x = 1919 - 300 - 8 = 1611 and y = 1039 - 130 - 8 = 901.
        move(area.right() - width() - 8, area.bottom() - height() - 8);
    }
    m_fade->stop();
    // A hide left connected by an earlier fade-out would close the pop-up as soon as this fade-in
    // ends.
    disconnect(m_fade, &QPropertyAnimation::finished, this, &QWidget::hide);
    // A pop-up still on the screen goes on from its present opacity instead of flashing from zero.
    m_fade->setStartValue(isVisible() ? windowOpacity() : 0.0);
    m_fade->setEndValue(1.0);
    show();
    m_fade->start();
    // Starting a running timer begins the wait again, so a new message gets its full time.
    m_stay->start();
}

void DesktopAlert::fadeOut()
{
    m_fade->stop();
    m_fade->setStartValue(windowOpacity());
    m_fade->setEndValue(0.0);
    connect(m_fade, &QPropertyAnimation::finished, this, &QWidget::hide, Qt::UniqueConnection);
    m_fade->start();
}
