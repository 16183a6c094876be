#pragma once

#include <QString>

#include <functional>

class QWidget;

namespace gui {

// Choosing a folder (where other programs keep their Access files). Tests answer instead
// of a user.
namespace widgets {

// The folder chosen; empty when cancelled.
QString chooseFolder(QWidget *parent, const QString &title, const QString &start);

// The function answers in place of the dialog; an empty function restores it.
using FolderChooser = std::function<QString(const QString &title)>;
void setFolderChooser(FolderChooser chooser);

} // namespace widgets

} // namespace gui
