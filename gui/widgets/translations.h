#pragma once

namespace gui {

// Qt's own Arabic translations of its standard texts (OK, Cancel, the buttons and
// titles of its dialogs), so that no English word is left on an Arabic screen.
namespace widgets {

// Installs them in the running application. False when Qt's Arabic translations are
// not installed (Debian's qt6-translations-l10n); the standard texts stay English.
bool installQtArabic();

} // namespace widgets

} // namespace gui
