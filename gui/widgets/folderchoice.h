#pragma once

#include <QString>

#include <functional>

class QWidget;

namespace gui {

// Choosing a folder (where other programs keep their Access files). Tests answer instead
// of a user.
namespace folderchoice {

// The folder chosen; empty when cancelled.
QString choose(QWidget *parent, const QString &title, const QString &start);

// The function answers in place of the dialog; an empty function restores it.
using Chooser = std::function<QString(const QString &title)>;
void setChooser(Chooser chooser);

} // namespace folderchoice

} // namespace gui
