/*
 * Keeps a growing list of received pictures and shows the focused one in a browser. A change of
 * row only reloads the page; when that load reports pageReady, showFocused() puts the picture on
 * it. Because the page starts afresh each time, it holds one picture and not those looked at
 * before. The browser is created on demand, so code here reaches it through browser() unless it is
 * sure to exist.
 */
#include "media/ui/picturepanel.h"

#include "fleet/fleetmodel.h"
#include "media/ui/picturebrowser.h"

#include <QHBoxLayout>
#include <QSplitter>
#include <QTreeView>

PicturePanel::PicturePanel(const QString &programDir, FleetModel *fleet, QWidget *parent)
    : QWidget(parent)
    , m_programDir(programDir)
    , m_fleet(fleet)
    , m_pictures(new PictureListModel(this))
    , m_splitter(new QSplitter(Qt::Horizontal, this))
{
    m_list = new QTreeView(m_splitter);
    m_list->setObjectName(QStringLiteral("gpspiclist"));
    m_list->setAccessibleName(QStringLiteral("图片列表"));
    m_list->setRootIsDecorated(false);
    m_list->setUniformRowHeights(true);
    m_list->setModel(m_pictures);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_splitter);
    // Has to follow setModel(), which gives the view a new selection model; a connection made
    // earlier would hang on the old one.
    connect(m_list->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
        [this] { browser()->loadPage(); });
}

PictureBrowser *PicturePanel::browser()
{
    if (m_browser)
        return m_browser;
    m_browser = new PictureBrowser(m_programDir, m_splitter);
    m_browser->setObjectName(QStringLiteral("imgShow1"));
    m_browser->setAccessibleName(QStringLiteral("图片浏览"));
    m_browser->setFocusPolicy(Qt::NoFocus);
    // Set only now, since the splitter has its second pane from this point on.
    m_splitter->setSizes({420, 600});
    connect(m_browser, &PictureBrowser::pageReady, this, &PicturePanel::showFocused);
    return m_browser;
}

void PicturePanel::showEvent(QShowEvent *event)
{
    browser();
    QWidget::showEvent(event);
}

void PicturePanel::addPicture(
    const QString &deviceNo, const QString &address, int channel, const QDateTime &taken)
{
    PictureEntry e;
    const VehicleRecord *v = m_fleet ? m_fleet->vehicleByDevice(deviceNo) : nullptr;
    // Channels count from 0 but are shown from 1: channel 0 of an unknown device 123 becomes
    // "123_1".
    e.name = (v ? v->plate : deviceNo) + u'_' + QString::number(channel + 1);
    e.taken = taken;
    e.received = QDateTime::currentDateTime();
    e.address = address;
    if (v) {
        // Ten significant digits: 113.9412345678 becomes "113.9412346".
        e.longitude = QString::number(v->lon, 'g', 10);
        e.latitude = QString::number(v->lat, 'g', 10);
    }
    m_pictures->append(e);
}

void PicturePanel::showFocused()
{
    // The row is read when the page is ready, not when the load began, so after quick changes of
    // row the latest one is shown.
    const QModelIndex current = m_list->currentIndex();
    if (!current.isValid())
        return;
    const PictureEntry &e = m_pictures->entry(current.row());
    // The last argument is the delay in seconds: taken at 10:00:00 and received at 10:00:07 gives
    // 7, and a taken time later than the arrival gives a negative number.
    m_browser->addImage(e.name, e.address, e.taken.toString(QStringLiteral("hh:mm:ss")),
        double(e.taken.secsTo(e.received)));
}
