#pragma once

#include <QString>

#include <functional>

class QWidget;

namespace gui {

// Every error message of the program goes through here: a modal box with the title
// "خطأ", the stop icon, one OK button and right-aligned text.
namespace widgets {

void showError(QWidget *parent, const QString &text);

// A notice that is not an error (something was done differently from what was asked):
// the same box with the title "تنبيه" and the information icon.
void showNotice(QWidget *parent, const QString &text);

// A yes-or-no question in the same box (the question icon, "نعم" and "لا"); true for
// yes. With a presenter set, the presenter gets the text and the answer is the one
// given to setNextAnswer (no, unless told otherwise).
bool askYesNo(QWidget *parent, const QString &text);
void setNextAnswer(bool yes);

// Tests replace the box with a recorder (errors and notices alike); an empty function
// restores the box.
using ErrorPresenter = std::function<void(QWidget *parent, const QString &text)>;
void setErrorPresenter(ErrorPresenter presenter);

} // namespace widgets

} // namespace gui
