#pragma once

#include <QString>

#include <functional>

class QWidget;

// Every error message of the program goes through here: a modal box with the title
// "خطأ", the stop icon, one OK button and right-aligned text.
namespace errorbox {

void show(QWidget *parent, const QString &text);

// A notice that is not an error (something was done differently from what was asked):
// the same box with the title "تنبيه" and the information icon.
void notice(QWidget *parent, const QString &text);

// Tests replace the box with a recorder (errors and notices alike); an empty function
// restores the box.
using Presenter = std::function<void(QWidget *parent, const QString &text)>;
void setPresenter(Presenter presenter);

} // namespace errorbox
