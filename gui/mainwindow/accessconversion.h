#pragma once

#include <QString>

class QWidget;

namespace core {
class Installation;
} // namespace core

namespace gui {

// The installations still kept in the old Access format, and those converted from it
// whose other programs still write Access files. Each step asks and tells through
// boxes over parent; a failure's message is left for the caller to show.
namespace mainwindow {

// True when the settings store of the data folder is an Access file.
bool isAccessInstallation(const QString &dataDir);
// True when the data folder holds any file in the Access format (.mdb), REP3.mdb or not.
bool hasAccessFiles(const QString &dataDir);
// True when the data folder was converted from Access (its originals are kept there).
bool wasConverted(const QString &dataDir);

// Asks whether to convert the data folder in place (unless the user chose to already)
// and converts it with a progress bar, telling what was converted. False with the
// message in *error when the user declines or the conversion fails; nothing is
// converted then.
bool convertAccess(QWidget *parent, const QString &dataDir, QString *error,
                   bool alreadyChosen = false);

// Asks for the folder of the Access files, replaces the tables the register only
// reads in the installation's stores (its files, or its server's schemas), and tells
// what changed. False when nothing was refreshed: *error empty when
// the user chose no folder, else the message.
bool refreshFromAccess(QWidget *parent, const core::Installation &installation, QString *error);

} // namespace mainwindow

} // namespace gui
