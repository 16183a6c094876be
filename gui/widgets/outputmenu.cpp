/*
 * Offers a document for printing, as a PDF or as a spreadsheet, from one menu and the tool button
 * that carries it. Choosing an action runs the caller's maker, then either the print preview or
 * the save path: choose a file, write it, remember its folder, announce it. Code that writes its
 * own files joins the same path by calling chooseSaveFile, writing, then calling fileSaved. The
 * remembered folder, which decides where the next save dialog opens, is shared by both, as are the
 * replaceable file chooser and saved notice.
 */
#include "gui/widgets/outputmenu.h"

#include "gui/widgets/errorbox.h"
#include "gui/widgets/filedialogs.h"
#include "gui/widgets/usersettings.h"
#include "core/stores/numbers.h"

#include <QDesktopServices>
#include <QDir>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QStandardPaths>
#include <QToolButton>
#include <QUrl>

namespace gui::widgets {

namespace {

// Returned by reference so that setFileChooser can assign to the one static instance; it starts
// empty, which means the dialog is used.
FileChooser &chooser()
{
    static FileChooser c;
    return c;
}

SavedNotice &savedNotice()
{
    static SavedNotice n;
    return n;
}

// Where the last file was saved, for the next save dialog.
const QString kLastFolderKey = QStringLiteral("files/lastFolder");

// An installed chooser gets the full offered path and the filter, but neither the parent nor the
// title. An empty result counts as a cancel in save.
QString chooseFile(QWidget *parent, const QString &offered, const QString &filter)
{
    if (chooser())
        return chooser()(offered, filter);
    return widgets::saveFileName(parent, QStringLiteral("حفظ"), offered, filter);
}

// The extension comes without its dot: "marks" and "pdf" give "marks.pdf" inside startFolder().
QString offeredPath(const QString &fileName, const QString &extension)
{
    return QDir(startFolder()).filePath(fileName + QLatin1Char('.') + extension);
}

// Says where the file went, with a button that opens it in the desktop's program for it.
void tellSaved(QWidget *parent, const QString &path)
{
    // An installed notice replaces the whole box, so the question of opening the file never
    // arises.
    if (savedNotice()) {
        savedNotice()(path);
        return;
    }
    // The name and the folder on lines of their own, each isolated from the right-to-left
    // text around it, so that "1525839226.pdf" and the folder's leading "/" read as typed.
    const QFileInfo file(path);
    // Both texts go into a single arg() call: chained calls would take a "%2" inside a file name
    // for the folder's placeholder.
    QMessageBox box(QMessageBox::Information, QStringLiteral("تم الحفظ"),
                    QStringLiteral("حُفظ الملف:\n%1\nفي المجلد:\n%2")
                        .arg(core::stores::isolated(file.fileName()),
                             core::stores::isolated(QDir::toNativeSeparators(file.absolutePath()))),
                    QMessageBox::NoButton, parent);
    box.setObjectName(QStringLiteral("savedBox"));
    box.setLayoutDirection(Qt::RightToLeft);
    QPushButton *open = box.addButton(QStringLiteral("فتح الملف"), QMessageBox::AcceptRole);
    open->setObjectName(QStringLiteral("openFile"));
    QPushButton *close = box.addButton(QStringLiteral("إغلاق"), QMessageBox::RejectRole);
    close->setObjectName(QStringLiteral("close"));
    // Enter and Escape both land on close, so the file is opened only by a deliberate choice.
    box.setDefaultButton(close);
    box.setEscapeButton(close);
    for (QAbstractButton *button : box.buttons())
        button->setIcon(QIcon()); // an icon would hide the end of the text
    box.exec();
    // With buttons of its own the box is read through clickedButton(), not exec()'s result.
    // openUrl runs only when open was clicked, so the error cannot appear after a plain close.
    if (box.clickedButton() == open && !QDesktopServices::openUrl(QUrl::fromLocalFile(path))) {
        widgets::showError(parent,
                           QStringLiteral("تعذر فتح الملف %1: لا يوجد برنامج يفتح هذا النوع "
                                          "من الملفات على هذا الجهاز")
                               .arg(core::stores::isolated(QDir::toNativeSeparators(path))));
    }
}

// The maker runs first, so its failure is reported before the user is asked for a file name.
void save(QWidget *parent, const Maker &maker, const QString &fileName, bool spreadsheet)
{
    output::Document document;
    QString error;
    if (!maker(&document, &error)) {
        widgets::showError(parent, error);
        return;
    }
    // A name set by the maker wins and is used as it stands; only the fallback name passes through
    // safeFileName.
    const QString offered =
        document.fileName.isEmpty() ? output::safeFileName(fileName) : document.fileName;
    QString path = spreadsheet
                       ? chooseFile(parent, offeredPath(offered, QStringLiteral("xlsx")),
                                    QStringLiteral("جدول Excel (*.xlsx);;نص مفصول بفواصل (*.csv)"))
                       : chooseFile(parent, offeredPath(offered, QStringLiteral("pdf")),
                                    QStringLiteral("PDF (*.pdf)"));
    if (path.isEmpty())
        return; // cancelled
    // Compared in lower case, so "marks.PDF" is kept for a PDF, while "marks.v2" has the suffix
    // "v2" and becomes "marks.v2.pdf".
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (spreadsheet && suffix != QLatin1String("xlsx") && suffix != QLatin1String("csv"))
        path += QStringLiteral(".xlsx");
    else if (!spreadsheet && suffix != QLatin1String("pdf"))
        path += QStringLiteral(".pdf");
    if (!output::write(document, path, &error)) {
        widgets::showError(parent, error);
        return;
    }
    // Reached only after a successful write: a cancelled or failed save leaves the remembered
    // folder as it was.
    widgets::userSettings().setValue(kLastFolderKey, QFileInfo(path).absolutePath());
    tellSaved(parent, path);
}

void printWithPreview(QWidget *parent, const Maker &maker)
{
    output::Document document;
    QString error;
    if (!maker(&document, &error)) {
        widgets::showError(parent, error);
        return;
    }
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(document.title);
    QPrintPreviewDialog preview(&printer, parent);
    preview.setObjectName(QStringLiteral("printPreview"));
    preview.setWindowTitle(QStringLiteral("معاينة الطباعة"));
    preview.setLayoutDirection(Qt::RightToLeft);
    // The preview may ask for painting repeatedly, each time from the same document. Capturing it
    // by reference works because exec() blocks here, keeping the local alive until the preview
    // closes.
    QObject::connect(&preview, &QPrintPreviewDialog::paintRequested, &preview,
                     [&document](QPrinter *p) { output::print(document, p); });
    preview.exec();
}

} // namespace

QString chooseSaveFile(QWidget *parent, const QString &fileName, const QString &extension,
                       const QString &filter)
{
    return chooseFile(parent, offeredPath(fileName, extension), filter);
}

// To be called after the file is written, since it announces success; chooseSaveFile alone
// remembers no folder.
void fileSaved(QWidget *parent, const QString &path)
{
    widgets::userSettings().setValue(kLastFolderKey, QFileInfo(path).absolutePath());
    tellSaved(parent, path);
}

namespace {

QIcon printerIcon()
{
    QPixmap pixmap(24, 24);
    // A new pixmap's contents are undefined until filled. The shapes then overlap in drawing
    // order: the body (from y 9) covers the foot of the upper sheet (down to y 10), and the
    // printed page covers the body from y 14.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(40, 40, 40), 1.5));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(7, 3, 10, 7)); // the paper going in
    p.setBrush(QColor(90, 90, 90));
    p.drawRoundedRect(QRectF(3, 9, 18, 8), 2, 2); // the body
    p.setBrush(Qt::white);
    p.drawRect(QRectF(7, 14, 10, 7)); // the printed page
    p.setPen(QPen(QColor(40, 40, 40), 1));
    p.drawLine(QPointF(9, 17), QPointF(15, 17));
    p.drawLine(QPointF(9, 19), QPointF(14, 19));
    return QIcon(pixmap);
}

} // namespace

// Printing must stay the first action, because makeOutputButton takes the first one as the
// button's own click. The lambdas hold copies of maker and fileName, which therefore outlast the
// caller's arguments; parent owns the menu and, as context object, ends the connections when
// destroyed.
QMenu *makeOutputMenu(QWidget *parent, const Maker &maker, const QString &fileName)
{
    auto *menu = new QMenu(parent);
    menu->setLayoutDirection(Qt::RightToLeft);
    QAction *print = menu->addAction(printerIcon(), QStringLiteral("طباعة…"));
    print->setObjectName(QStringLiteral("printAction"));
    QObject::connect(print, &QAction::triggered, parent,
                     [parent, maker] { printWithPreview(parent, maker); });
    QAction *pdf = menu->addAction(QStringLiteral("حفظ بصيغة PDF…"));
    pdf->setObjectName(QStringLiteral("pdfAction"));
    QObject::connect(pdf, &QAction::triggered, parent,
                     [parent, maker, fileName] { save(parent, maker, fileName, false); });
    QAction *sheet = menu->addAction(QStringLiteral("حفظ جدول بيانات (Excel أو CSV)…"));
    sheet->setObjectName(QStringLiteral("spreadsheetAction"));
    QObject::connect(sheet, &QAction::triggered, parent,
                     [parent, maker, fileName] { save(parent, maker, fileName, true); });
    return menu;
}

QToolButton *makeOutputButton(QWidget *parent, const QString &objectName, const QString &toolTip,
                              QMenu *menu)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(objectName);
    button->setToolTip(toolTip);
    button->setIcon(printerIcon());
    button->setIconSize(QSize(20, 20));
    // A click on the button itself triggers the default action; the arrow beside it opens the
    // menu.
    button->setPopupMode(QToolButton::MenuButtonPopup);
    button->setMenu(menu);
    // The menu needs at least one action, as first() may not be called on an empty list.
    button->setDefaultAction(menu->actions().first());
    // Set again because setDefaultAction replaces the button's tooltip with the action's.
    button->setToolTip(toolTip);
    button->setAutoRaise(false);
    return button;
}

void setFileChooser(FileChooser c)
{
    chooser() = std::move(c);
}

void setSavedNotice(SavedNotice notice)
{
    savedNotice() = std::move(notice);
}

// The remembered folder may since have been deleted or be on a drive no longer attached, so it is
// used only while it exists; next comes the documents folder under the same condition, then the
// home folder.
QString startFolder()
{
    const QString last = widgets::userSettings().value(kLastFolderKey).toString();
    if (!last.isEmpty() && QFileInfo(last).isDir())
        return last;
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return !documents.isEmpty() && QFileInfo(documents).isDir() ? documents : QDir::homePath();
}

} // namespace gui::widgets
