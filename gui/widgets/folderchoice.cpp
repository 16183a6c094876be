#include "gui/widgets/folderchoice.h"

#include <QFileDialog>

namespace folderchoice {

namespace {
Chooser &chooser()
{
    static Chooser c;
    return c;
}
} // namespace

QString choose(QWidget *parent, const QString &title, const QString &start)
{
    if (chooser())
        return chooser()(title);
    return QFileDialog::getExistingDirectory(parent, title, start);
}

void setChooser(Chooser c)
{
    chooser() = std::move(c);
}

} // namespace folderchoice
