#pragma once

#include <QString>

#include <functional>

class QWidget;

// Every error message of the program goes through here: a modal box with the title
// "خطأ", the stop icon, one OK button and right-aligned text.
namespace errorbox {

void show(QWidget *parent, const QString &text);

// Tests replace the box with a recorder; an empty function restores the box.
using Presenter = std::function<void(QWidget *parent, const QString &text)>;
void setPresenter(Presenter presenter);

} // namespace errorbox
