#include "app/ui/features/mainshell.h"

#include "app/session.h"
#include "core/configstore.h"
#include "fleet/fleetmodel.h"
#include "queries/querycontext.h"

#include <QComboBox>
#include <QPointer>

QueryContext MainShell::queryContext() const
{
    QueryContext c;
    c.access = QueryAccess::from(
        session.state(), session.settings(), session.cipher(), session.programDir());
    c.cipher = session.cipher();
    c.fleet = session.fleet();
    c.platforms = session.config().read(QStringLiteral("platforms"));
    // Asked at each lookup: the operator may choose another service while the window is open.
    c.addressService = [box = QPointer<QComboBox>(addressServices)] {
        return box ? box->currentText().trimmed() : QString();
    };
    return c;
}
