/*
 * Lets the user pick a city by keyword or in the tree and asks for the map to be centred on it. A
 * change of the current row, a double click and a keyword hit all end in centreOnCity, the one
 * place that emits the request. A keyword hit also changes the current row, so m_selectingHit
 * mutes that path meanwhile.
 */
#include "maps/ui/citypanel.h"

#include "maps/citytreemodel.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTreeView>
#include <QVBoxLayout>

// The model is not owned here: it must not be null and must outlive the panel.
CityPanel::CityPanel(CityTreeModel *model, QWidget *parent)
    : QWidget(parent)
    , m_model(model)
    , m_citykey(new QLineEdit(this))
    , m_findButton(new QPushButton(QStringLiteral("确定"), this))
    , m_cityTree(new QTreeView(this))
{
    auto *label = new QLabel(QStringLiteral("关键字："), this);
    label->setBuddy(m_citykey);
    m_citykey->setObjectName(QStringLiteral("citykey"));
    m_citykey->setAccessibleName(QStringLiteral("关键字"));
    m_citykey->setClearButtonEnabled(true);
    m_findButton->setObjectName(QStringLiteral("citykeybut"));
    // In a dialog, Enter would press an auto-default button on top of returnPressed and search
    // twice.
    m_findButton->setAutoDefault(false);

    m_model->setBranchIcon(style()->standardIcon(QStyle::SP_DirIcon));
    m_cityTree->setObjectName(QStringLiteral("cityviewlist1"));
    m_cityTree->setAccessibleName(QStringLiteral("城市列表"));
    m_cityTree->setModel(m_model);
    m_cityTree->setHeaderHidden(true);
    m_cityTree->setUniformRowHeights(true);
    m_cityTree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_cityTree->setSelectionMode(QAbstractItemView::SingleSelection);

    auto *keyRow = new QHBoxLayout;
    keyRow->addWidget(label);
    keyRow->addWidget(m_citykey, 1);
    keyRow->addWidget(m_findButton);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addLayout(keyRow);
    layout->addWidget(m_cityTree, 1);
    setTabOrder(m_citykey, m_findButton);
    setTabOrder(m_findButton, m_cityTree);

    connect(m_findButton, &QPushButton::clicked, this, &CityPanel::findCity);
    connect(m_citykey, &QLineEdit::returnPressed, this, &CityPanel::findCity);
    // setModel installs a new selection model, so this connection must come after it and would be
    // lost by another setModel.
    connect(m_cityTree->selectionModel(), &QItemSelectionModel::currentChanged, this,
        [this](const QModelIndex &current) {
            if (!m_selectingHit)
                centreOnCity(current);
        });
    // Clicking the row that is already current changes nothing; a double click centres the map on
    // it again.
    connect(m_cityTree, &QTreeView::doubleClicked, this,
        [this] { centreOnCity(m_cityTree->currentIndex()); });
    // Connected after setModel, so the view has dropped its expanded rows before this slot opens
    // one.
    connect(m_model, &QAbstractItemModel::modelReset, this, &CityPanel::expandFirstTopLevel);
    expandFirstTopLevel();
}

void CityPanel::expandFirstTopLevel()
{
    m_cityTree->expand(m_model->index(0, 0));
}

void CityPanel::findCity()
{
    const CityNode *hit = m_model->findCity(m_citykey->text());
    if (!hit)
        return;
    const QModelIndex index = m_model->indexOf(hit);
    for (QModelIndex parent = index.parent(); parent.isValid(); parent = parent.parent())
        m_cityTree->expand(parent);
    // currentChanged arrives inside setCurrentIndex and stays away when the hit is already
    // current. Muting it and calling centreOnCity below gives one request in both cases.
    m_selectingHit = true;
    m_cityTree->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    m_selectingHit = false;
    m_cityTree->scrollTo(index);
    centreOnCity(index);
}

void CityPanel::centreOnCity(const QModelIndex &index)
{
    double lon = 0;
    double lat = 0;
    // A row for which cityCentre returns false sends no request.
    if (CityTreeModel::cityCentre(m_model->node(index), lon, lat))
        Q_EMIT centreRequested(lon, lat);
}
