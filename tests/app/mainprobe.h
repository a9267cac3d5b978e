/*
 * Finds child widgets and objects of a window for the tests, by object name through named() or by
 * type alone through only(). The free functions below wrap these two, so a test asks for a control
 * without repeating its name or type. They take the window as a template argument, so a raw and a
 * smart pointer both work.
 */
#pragma once
// Reaches the main window's controls by their object names, as a screen reader or a UI test
// would, instead of through accessors of the window.
#include "app/ui/notifier.h"
#include "fleet/ui/fleetviews.h"
#include "maps/ui/citypanel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QToolBar>

namespace probe {
template <class T, class P> T *named(const P &window, const char *name)
{
    // &* turns either kind of pointer into a raw one. The template keyword is needed because the
    // window's type depends on P.
    T *child = (&*window)->template findChild<T *>(QLatin1String(name));
    // The name goes into the assertion message, which shows which control was not found.
    Q_ASSERT_X(child, "probe", name);
    return child;
}
template <class T, class P> T *only(const P &window)
{
    // Without a name findChild returns one match of the type, so this suits types the window holds
    // once.
    T *child = (&*window)->template findChild<T *>();
    Q_ASSERT(child);
    return child;
}
} // namespace probe

template <class P> QPlainTextEdit *logRichEdit(const P &w)
{
    return probe::named<QPlainTextEdit>(w, "logRichEdit");
}
template <class P> QPlainTextEdit *driverMemo(const P &w)
{
    return probe::named<QPlainTextEdit>(w, "mmo1");
}
template <class P> QLabel *statusPanel(const P &w)
{
    return probe::named<QLabel>(w, "statusPanel");
}
template <class P> QComboBox *addressServiceBox(const P &w)
{
    return probe::named<QComboBox>(w, "cbbposurl");
}
template <class P> QComboBox *pictureSizeBox(const P &w)
{
    return probe::named<QComboBox>(w, "picsize1");
}
template <class P> QCheckBox *popupPromptBox(const P &w)
{
    return probe::named<QCheckBox>(w, "CheckBox1");
}
template <class P> QToolBar *mainToolBar(const P &w)
{
    return probe::named<QToolBar>(w, "mainToolBar");
}
template <class P> QWidget *groupPage(const P &w)
{
    return probe::named<QWidget>(w, "groupPage");
}
template <class P> QWidget *monitorPage(const P &w)
{
    return probe::named<QWidget>(w, "monitorPage");
}
template <class P> QWidget *cityPage(const P &w)
{
    return probe::named<QWidget>(w, "cityPage");
}
template <class P> FleetViews *fleetViews(const P &w)
{
    return probe::only<FleetViews>(w);
}
template <class P> CityPanel *cityPanel(const P &w)
{
    return probe::only<CityPanel>(w);
}
template <class P> Notifier *notifier(const P &w)
{
    return probe::only<Notifier>(w);
}
