#pragma once

#include "core/stores/settingsstore.h"

#include <QString>
#include <QVector>

#include <functional>

class QWidget;

namespace gui {

// What start-up offers when the data folder holds no REP3.mdb: converting the Access
// files found there, a new installation in that folder, another folder, or closing.
// Tests answer in place of the user through the setters.
namespace newschool {

enum class StartChoice { ConvertAccess, NewInstallation, OtherFolder, Close };

// Asks what to do with the folder; ConvertAccess is offered only when accessFound.
StartChoice chooseStart(QWidget *parent, const QString &dataDir, bool accessFound);

// Asks for the schools of a new installation (code and name of each; none for an
// installation of one school). False when the user cancelled. Each row is checked as
// the command's --school is: the window stays open on a refused row, with the reason.
bool askSchools(QWidget *parent, const QString &dataDir, QVector<core::School> *schools);

// A folder's path inside Arabic text: isolated (stores::isolated), without its last
// separator, so that its slashes stay where they belong.
QString folderText(const QString &dir);

// The functions answer in place of the windows; empty functions restore them.
using StartChooser = std::function<StartChoice(bool accessFound)>;
void setStartChooser(StartChooser chooser);
// False for a cancelled window; otherwise the schools, as "CODE:NAME" texts.
using SchoolsAnswer = std::function<bool(QStringList *schools)>;
void setSchoolsAnswer(SchoolsAnswer answer);

} // namespace newschool

} // namespace gui
