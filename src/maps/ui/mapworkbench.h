#pragma once
// The map windows of the main window and what hangs off the map: the map glue with real map
// windows, the fence manager and editor, the marker dialog, the area search and the track
// playback windows. The main window creates one and connects its controls; tests drive it
// with a plain widget as the map area. The windows beside the map work for the signed-in user
// and are handed to the user's scope as they open.
#include "maps/fencecontext.h"
#include "maps/mapglue.h"
#include "maps/mapsettings.h"

#include <QObject>
#include <QPointer>
#include <atomic>
#include <functional>
#include <vector>

class QWidget;
class NtuWgsConverter;
class FenceManagerWindow;
class FenceEditDialog;
class TrackPlaybackWindow;
class MapWindow;
class MarkerDialog;
class AreaSearchWindow;
class FleetModel;
struct VehicleRecord;

class MapWorkbench : public QObject
{
    Q_OBJECT
public:
    struct Context
    {
        QString programDir;
        const NtuWgsConverter *wgs = nullptr;
        MapSettingsAccess settings;
        QWidget *mapArea = nullptr; // the current map window is docked here
        std::function<bool()> ownerVisible;
        const FleetModel *fleet = nullptr; // must outlive the workbench
        std::function<void()> enableAddressLookup;
        std::function<void(bool visible)> setOpenVisible;
        std::function<void(int kind)> tickMenu;
        // Makes sure a setting is known, refreshing the settings (in the background) when it is
        // missing: the Google window's `gmapurl`.
        std::function<void(const QString &name)> ensureSetting;
        // A coordinate-form address lookup over a snapshot of the settings, callable on any
        // thread; it and the GET give up soon after *cancelled turns true.
        std::function<std::function<QString(
            const QString &lonText, const QString &latText, const std::atomic_bool *cancelled)>()>
            addressResolver;
        std::function<QByteArray(const QString &url, const std::atomic_bool *cancelled)> fetch;
        // A page error of an operation whose errors are not swallowed.
        std::function<void(const QString &message)> scriptError;
        FenceContext fences;
        // Takes a window opened for the signed-in user: it closes when the user changes.
        std::function<void(QWidget *window)> holdForUser;
    };

    explicit MapWorkbench(Context context, QObject *parent = nullptr);
    ~MapWorkbench() override;

    MapGlue *glue() const { return m_glue; }
    MapWindow *currentWindow() const;
    // Creates a map window of a kind (playback windows make their own).
    MapWindow *createMapWindow(int kind, QWidget *parent, bool forPlayback);

    // "围栏管理".
    FenceManagerWindow *fenceManager();
    FenceManagerWindow *existingFenceManager() const { return m_fences; }
    FenceEditDialog *fenceEditor();
    AreaSearchWindow *searchWindow();
    AreaSearchWindow *existingSearchWindow() const { return m_search; }
    MarkerDialog *markerDialog() const { return m_marker; }
    // "轨迹回放": a new playback window each time.
    TrackPlaybackWindow *openPlayback();
    const std::vector<QPointer<TrackPlaybackWindow>> &playbackWindows() const
    {
        return m_playbacks;
    }

    void openMarker(const QString &coordinates);

private:
    template <class W> W *forUser(W *window)
    {
        if (m_ctx.holdForUser)
            m_ctx.holdForUser(window);
        return window;
    }

    Context m_ctx;
    FenceContext m_fenceContext;
    MapGlue *m_glue = nullptr;
    QPointer<FenceManagerWindow> m_fences;
    QPointer<AreaSearchWindow> m_search;
    QPointer<MarkerDialog> m_marker;
    std::vector<QPointer<TrackPlaybackWindow>> m_playbacks;
    std::vector<QPointer<MapWindow>> m_windows;
};
