/*
 * Answers a folder request through a replaceable function kept in a function-local static, or
 * through the folder dialog while that function is empty.
 */
#include "gui/widgets/folderchoice.h"

#include "gui/widgets/filedialogs.h"

namespace gui::widgets {

namespace {
FolderChooser &chooser()
{
    static FolderChooser c;
    return c;
}
} // namespace

QString chooseFolder(QWidget *parent, const QString &title, const QString &start)
{
    if (chooser())
        return chooser()(title);
    return widgets::existingFolder(parent, title, start);
}

void setFolderChooser(FolderChooser c)
{
    chooser() = std::move(c);
}

} // namespace gui::widgets
