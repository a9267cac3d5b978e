#pragma once
// One logging category per area ("rovlane.<area>"), so a run can be told what to say with
// QT_LOGGING_RULES, e.g. "rovlane.link.debug=true".
#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcCore)
Q_DECLARE_LOGGING_CATEGORY(lcLink)
Q_DECLARE_LOGGING_CATEGORY(lcFleet)
Q_DECLARE_LOGGING_CATEGORY(lcCommands)
Q_DECLARE_LOGGING_CATEGORY(lcQueries)
Q_DECLARE_LOGGING_CATEGORY(lcMaps)
Q_DECLARE_LOGGING_CATEGORY(lcWeather)
Q_DECLARE_LOGGING_CATEGORY(lcApp)
