#include "gui/widgets/folderchoice.h"

#include "gui/widgets/filedialogs.h"

namespace gui::folderchoice {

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
    return filedialogs::existingFolder(parent, title, start);
}

void setChooser(Chooser c)
{
    chooser() = std::move(c);
}

} // namespace gui::folderchoice
