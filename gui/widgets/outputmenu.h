#pragma once

#include "output/document.h"

#include <QString>

#include <functional>

class QMenu;
class QToolButton;
class QWidget;

namespace gui {

// The print and save actions of a window: print with a preview, save as PDF, save as
// a spreadsheet (XLSX or CSV). The window gives a function that makes the document at
// the moment an action runs, so that it shows what the window shows then.
namespace widgets {

// Makes the document; false with an Arabic message when it cannot be read.
using Maker = std::function<bool(output::Document *document, QString *error)>;

// A menu with the three actions. The save dialogs offer the document's own file name
// (what it holds), or fileName for a document that has none, in the folder a file was
// last saved in; after saving, a short box says where the file went, with a button
// that opens it.
QMenu *makeOutputMenu(QWidget *parent, const Maker &maker, const QString &fileName);

// A small button with a printer: a click prints (with a preview), its arrow opens the
// menu.
QToolButton *makeOutputButton(QWidget *parent, const QString &objectName, const QString &toolTip,
                              QMenu *menu);

// Asks where to save a file (the save dialog, or the tests' chooser below), offering
// fileName.extension in the documents folder; empty when cancelled.
QString chooseSaveFile(QWidget *parent, const QString &fileName, const QString &extension,
                       const QString &filter);

// After a file was written where chooseSaveFile said: remembers its folder for the next
// dialog and says where the file went, with a button that opens it.
void fileSaved(QWidget *parent, const QString &path);

// Tests answer the save dialog instead of a user: the function gets the offered path
// and the filter, and returns the chosen path (empty: cancelled). An empty function
// restores the dialog.
using FileChooser = std::function<QString(const QString &offered, const QString &filter)>;
void setFileChooser(FileChooser chooser);

// Tests take the box that tells where a file was saved: the function gets the path.
// An empty function restores the box.
using SavedNotice = std::function<void(const QString &path)>;
void setSavedNotice(SavedNotice notice);

// The folder the save dialogs open in: the one a file was last saved in, while it
// exists; else the user's documents folder, or home.
QString startFolder();

} // namespace widgets

} // namespace gui
