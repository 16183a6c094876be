/*
 * Each call opens the same per-user store by fixed names.
 */
#include "gui/widgets/usersettings.h"

namespace gui::widgets {

QSettings userSettings()
{
    return QSettings(QStringLiteral("daily-absence"), QStringLiteral("daily-absence"));
}

} // namespace gui::widgets
