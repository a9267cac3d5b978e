#pragma once
// The main window's commands by what they do. Features bind to these ids, never to captions: a
// caption is the operator's text and may change without the code noticing.
#include <QAction>
#include <QHash>

enum class MainAction {
    // The top toolbar, "统计查询" and its menu.
    Statistics,
    TrackPlayback,
    PictureQuery,
    MileageQuery,
    AlarmQuery,
    OperationLogQuery,
    DriverCardQuery,
    Locate,
    Track,
    Photograph,
    VoiceDispatch,
    AreaSearch,
    CancelAlarm,
    Settings,
    SwitchUser,
    Close,
    ChangeSkin,
    // "切换地图" and its menu, one entry a map kind.
    SwitchMap,
    Map51,
    MapGoogle,
    MapMapInfo,
    MapAbc,
    MapBaidu,
    MapAmap,
    Fences,
    // The map toolbar.
    ZoomIn,
    ZoomOut,
    WholeMap,
    Measure,
    ClearMap,
    AddMarker,
    SaveMapView,
    ReloadMap,
    OpenMapFile,
};

inline size_t qHash(MainAction id, size_t seed = 0) noexcept
{
    return ::qHash(static_cast<int>(id), seed);
}

// The actions the main window made, by id.
class MainActions
{
public:
    void add(MainAction id, QAction *action) { m_actions.insert(id, action); }
    QAction *operator[](MainAction id) const { return m_actions.value(id); }
    const QHash<MainAction, QAction *> &all() const { return m_actions; }

    // Enables the entry and runs `f` on each trigger, in `context`'s lifetime.
    template <typename Context, typename Functor>
    QAction *bind(MainAction id, const Context *context, Functor f) const
    {
        QAction *a = m_actions.value(id);
        if (a) {
            a->setEnabled(true);
            QObject::connect(a, &QAction::triggered, context, std::move(f));
        }
        return a;
    }

private:
    QHash<MainAction, QAction *> m_actions;
};
