#pragma once

#include <QString>

#include <memory>

class QDateTime;
class QFileDialog;
class QWidget;

namespace gui {

// The file dialogs of the program: Qt's own dialog (the same on every desktop, whatever
// the desktop's own dialog would say), right to left and in Arabic throughout: its
// labels and buttons, wide enough for their texts, and its columns of types, sizes and
// dates (Hijri), which Qt's translations leave in English.
namespace widgets {

// The dialog, opened in folder, with the accept button's text; for the caller to set
// its mode and show. Tests look at it as a user would.
std::unique_ptr<QFileDialog> make(QWidget *parent, const QString &title, const QString &folder,
                                  const QString &acceptText);

// Asks where to save: offered is the path proposed (its folder is where the dialog
// opens, its name the name proposed); filter as QFileDialog takes it. A name typed
// without an extension gets the extension of the chosen filter. Empty when cancelled.
QString saveFileName(QWidget *parent, const QString &title, const QString &offered,
                     const QString &filter);

// Asks for a file to open, starting at start (a file or a folder); filter as
// QFileDialog takes it. Empty when cancelled.
QString existingFile(QWidget *parent, const QString &title, const QString &start,
                     const QString &filter);

// Asks for a folder, starting in start. Empty when cancelled.
QString existingFolder(QWidget *parent, const QString &title, const QString &start);

// The texts of the dialog's columns for a file or folder.
QString sizeText(qint64 bytes);
QString timeText(const QDateTime &time);

} // namespace widgets

} // namespace gui
