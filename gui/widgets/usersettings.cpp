#include "gui/widgets/usersettings.h"

namespace gui::usersettings {

QSettings open()
{
    return QSettings(QStringLiteral("daily-absence"), QStringLiteral("daily-absence"));
}

} // namespace gui::usersettings
