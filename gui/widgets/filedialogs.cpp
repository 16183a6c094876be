#include "gui/widgets/filedialogs.h"

#include "gui/widgets/errorbox.h"
#include "core/details/hijricalendar.h"
#include "core/stores/numbers.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDateTime>
#include <QFileInfo>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QIcon>
#include <QIdentityProxyModel>
#include <QRegularExpression>
#include <QTreeView>

namespace gui::widgets {

namespace {

const QString kCancel = QStringLiteral("إلغاء");

// The columns of the file list as the rest of the program writes: Arabic words for the
// kinds and sizes, and the modification time in Hijri, where Qt's model writes English
// ("Folder", "PDF document", "KiB", "Dec").
class ArabicColumns : public QIdentityProxyModel
{
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    QVariant data(const QModelIndex &index, int role) const override
    {
        const auto *files = qobject_cast<const QFileSystemModel *>(sourceModel());
        if (role != Qt::DisplayRole || !files || index.column() == 0)
            return QIdentityProxyModel::data(index, role);
        const QFileInfo info = files->fileInfo(mapToSource(index));
        switch (index.column()) {
        case 1:
            return info.isDir() ? QString() : sizeText(info.size());
        case 2:
            if (info.isDir())
                return QStringLiteral("مجلد");
            return info.suffix().isEmpty() ? QStringLiteral("ملف")
                                           : QStringLiteral("ملف %1").arg(info.suffix().toUpper());
        case 3:
            return timeText(info.lastModified());
        default:
            return QIdentityProxyModel::data(index, role);
        }
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        static const QStringList headings = {QStringLiteral("الاسم"), QStringLiteral("الحجم"),
                                             QStringLiteral("النوع"),
                                             QStringLiteral("تاريخ التعديل")};
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 &&
            section < headings.size())
            return headings.at(section);
        return QIdentityProxyModel::headerData(section, orientation, role);
    }
};

// Every button as wide as its text needs. Right to left, the style draws a button's
// icon in its middle and the text beside it, past the button's edge ("ألغ" for "إلغاء"):
// the buttons show their texts alone.
void widenButtons(QFileDialog *dialog)
{
    for (QDialogButtonBox *box : dialog->findChildren<QDialogButtonBox *>()) {
        int widest = 0;
        for (QAbstractButton *button : box->buttons()) {
            button->setIcon(QIcon());
            // Qt's dialog gives its cancel button the translation's own word ("ألغِ"),
            // whatever label was set; the program's dialogs say "إلغاء".
            if (box->buttonRole(button) == QDialogButtonBox::RejectRole)
                button->setText(kCancel);
            widest = qMax(widest, button->sizeHint().width());
        }
        for (QAbstractButton *button : box->buttons())
            button->setMinimumWidth(widest);
    }
}

// The kinds of file as an Arabic reader reads them: each kind's patterns isolated
// ("جداول (*.xlsx *.xls *.ods *.csv)"), not reordered by the right-to-left line around
// them ("(xlsx *.xls *.ods *.csv.*)"). The dialog applies a kind by its place in the
// list, not by the text shown, so only the text shown changes.
void isolatePatterns(QFileDialog *dialog)
{
    auto *kinds = dialog->findChild<QComboBox *>(QStringLiteral("fileTypeCombo"));
    if (!kinds)
        return;
    // A kind not yet mended: a name, then its patterns in the last parentheses.
    static const QRegularExpression kind(QStringLiteral("^(.*\\()([^()\\x{2068}]+)(\\))$"));
    for (int i = 0; i < kinds->count(); ++i) {
        const QRegularExpressionMatch m = kind.match(kinds->itemText(i));
        if (m.hasMatch()) {
            kinds->setItemText(i, m.captured(1) + core::stores::isolated(m.captured(2)) +
                                      m.captured(3));
        }
    }
}

// Qt's dialog sets its buttons' texts again when it is shown: they are mended then.
class ButtonMender : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show) {
            widenButtons(static_cast<QFileDialog *>(watched));
            isolatePatterns(static_cast<QFileDialog *>(watched));
        }
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

QString sizeText(qint64 bytes)
{
    constexpr double kKilo = 1024;
    if (bytes < kKilo)
        return QStringLiteral("%1 بايت").arg(bytes);
    if (bytes < kKilo * kKilo)
        return QStringLiteral("%1 كيلوبايت").arg(bytes / kKilo, 0, 'f', 1);
    if (bytes < kKilo * kKilo * kKilo)
        return QStringLiteral("%1 ميغابايت").arg(bytes / kKilo / kKilo, 0, 'f', 1);
    return QStringLiteral("%1 غيغابايت").arg(bytes / kKilo / kKilo / kKilo, 0, 'f', 1);
}

QString timeText(const QDateTime &time)
{
    if (!time.isValid())
        return QString();
    const core::details::Date date = core::details::dateOf(time.date().toJulianDay());
    if (date.year == 0)
        return time.time().toString(QStringLiteral("HH:mm"));
    return core::stores::shownDate(date.day, date.month, date.year) + QLatin1Char(' ') +
           time.time().toString(QStringLiteral("HH:mm"));
}

std::unique_ptr<QFileDialog> make(QWidget *parent, const QString &title, const QString &folder,
                                  const QString &acceptText)
{
    auto dialog = std::make_unique<QFileDialog>(parent, title, folder);
    dialog->setObjectName(QStringLiteral("fileDialog"));
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setLayoutDirection(Qt::RightToLeft);
    dialog->setProxyModel(new ArabicColumns(dialog.get()));
    dialog->setLabelText(QFileDialog::LookIn, QStringLiteral("المجلد:"));
    dialog->setLabelText(QFileDialog::FileName, QStringLiteral("اسم الملف:"));
    dialog->setLabelText(QFileDialog::FileType, QStringLiteral("نوع الملف:"));
    dialog->setLabelText(QFileDialog::Accept, acceptText);
    dialog->setLabelText(QFileDialog::Reject, kCancel);
    widenButtons(dialog.get());
    dialog->installEventFilter(new ButtonMender(dialog.get()));
    // The dates and sizes take the width their texts need.
    if (auto *details = dialog->findChild<QTreeView *>()) {
        for (int column = 1; column < 4; ++column)
            details->header()->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    }
    return dialog;
}

QString saveFileName(QWidget *parent, const QString &title, const QString &offered,
                     const QString &filter)
{
    const QFileInfo proposed(offered);
    auto dialog = make(parent, title, proposed.absolutePath(), QStringLiteral("حفظ"));
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setLabelText(QFileDialog::Accept, QStringLiteral("حفظ"));
    dialog->setNameFilter(filter);
    isolatePatterns(dialog.get());
    // The extension of the chosen kind of file, for a name typed without one.
    const auto suffixOf = [](const QString &nameFilter) {
        const QRegularExpressionMatch m =
            QRegularExpression(QStringLiteral("\\*\\.(\\w+)")).match(nameFilter);
        return m.hasMatch() ? m.captured(1) : QString();
    };
    QObject::connect(
        dialog.get(), &QFileDialog::filterSelected, dialog.get(),
        [&dialog, suffixOf](const QString &chosen) { dialog->setDefaultSuffix(suffixOf(chosen)); });
    dialog->setDefaultSuffix(suffixOf(dialog->selectedNameFilter()));
    dialog->selectFile(proposed.fileName());
    // Qt's own question draws its buttons' icons over their Arabic texts: the program's
    // question box asks instead, and a "no" opens the dialog again as it was.
    dialog->setOption(QFileDialog::DontConfirmOverwrite);
    widenButtons(dialog.get());
    while (dialog->exec() == QDialog::Accepted) {
        const QString path = dialog->selectedFiles().value(0);
        if (!QFileInfo::exists(path) ||
            widgets::askYesNo(parent,
                              QStringLiteral("يوجد ملف باسم %1 في هذا المجلد.\nهل تستبدل به "
                                             "الملف الجديد؟")
                                  .arg(core::stores::isolated(QFileInfo(path).fileName()))))
            return path;
    }
    return QString();
}

QString existingFile(QWidget *parent, const QString &title, const QString &start,
                     const QString &filter)
{
    const QFileInfo info(start);
    auto dialog =
        make(parent, title, info.isFile() ? info.absolutePath() : start, QStringLiteral("فتح"));
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setNameFilter(filter);
    isolatePatterns(dialog.get());
    dialog->setLabelText(QFileDialog::Accept, QStringLiteral("فتح"));
    if (info.isFile())
        dialog->selectFile(info.fileName());
    widenButtons(dialog.get());
    if (dialog->exec() != QDialog::Accepted)
        return QString();
    return dialog->selectedFiles().value(0);
}

QString existingFolder(QWidget *parent, const QString &title, const QString &start)
{
    auto dialog = make(parent, title, start, QStringLiteral("اختيار"));
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly);
    dialog->setLabelText(QFileDialog::Accept, QStringLiteral("اختيار"));
    widenButtons(dialog.get());
    if (dialog->exec() != QDialog::Accepted)
        return QString();
    return dialog->selectedFiles().value(0);
}

} // namespace gui::widgets
