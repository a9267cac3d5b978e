#include "core/logging.h"

// Problems (warnings) show by default; the play-by-play (debug) only when asked for.
Q_LOGGING_CATEGORY(lcCore, "rovlane.core", QtWarningMsg)
Q_LOGGING_CATEGORY(lcLink, "rovlane.link", QtWarningMsg)
Q_LOGGING_CATEGORY(lcFleet, "rovlane.fleet", QtWarningMsg)
Q_LOGGING_CATEGORY(lcCommands, "rovlane.commands", QtWarningMsg)
Q_LOGGING_CATEGORY(lcQueries, "rovlane.queries", QtWarningMsg)
Q_LOGGING_CATEGORY(lcMaps, "rovlane.maps", QtWarningMsg)
Q_LOGGING_CATEGORY(lcWeather, "rovlane.weather", QtWarningMsg)
Q_LOGGING_CATEGORY(lcApp, "rovlane.app", QtWarningMsg)
