#include "gui/widgets/usersettings.h"

namespace usersettings {

QSettings open()
{
    return QSettings(QStringLiteral("daily-absence"), QStringLiteral("daily-absence"));
}

} // namespace usersettings
