#pragma once

#include <QSettings>

namespace gui {

// What the program remembers for the user between sessions: the sizes the windows were
// enlarged to and the folder files were last saved in. One file of the user's own
// (~/.config/daily-absence/daily-absence.conf on Linux), never the register's data.
namespace widgets {

QSettings userSettings();

} // namespace widgets

} // namespace gui
