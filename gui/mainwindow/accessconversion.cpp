/*
 * Puts the questions, progress display and messages around the core::access routines that convert
 * an installation or refresh it from Access files. The tests of a data folder look at the disk at
 * each call and keep no state. Both actions run the same way: ask the user, call the core routine,
 * then show its summary, or return false with a text in *error. FrmMain::refreshFromAccess adds
 * the window's part, showing that text and reading the grade again.
 */
#include "gui/mainwindow/accessconversion.h"

#include "gui/mainwindow/frmmain.h"

#include "core/access/conversion.h"
#include "core/installation/installation.h"
#include "core/stores/datadir.h"
#include "core/stores/fileformat.h"
#include "core/stores/numbers.h"
#include "gui/widgets/errorbox.h"
#include "gui/widgets/folderchoice.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProgressDialog>

#include <algorithm>

namespace gui {

namespace mainwindow {

bool isAccessInstallation(const QString &dataDir)
{
    return core::stores::isJet(core::stores::detectFormat(core::stores::settingsPath(dataDir)));
}

bool hasAccessFiles(const QString &dataDir)
{
    // Subfolders are not searched, so originals kept in access-originals do not count.
    const QFileInfoList files = QDir(dataDir).entryInfoList(
        {QStringLiteral("*.mdb"), QStringLiteral("*.MDB")}, QDir::Files);
    // The name alone is not enough: detectFormat must also report a Jet format. With no matching
    // file the answer is false.
    return std::any_of(files.cbegin(), files.cend(), [](const QFileInfo &file) {
        return core::stores::isJet(core::stores::detectFormat(file.filePath()));
    });
}

bool wasConverted(const QString &dataDir)
{
    return QFileInfo(QDir(dataDir).filePath(QStringLiteral("access-originals"))).isDir();
}

bool convertAccess(QWidget *parent, const QString &dataDir, QString *error, bool alreadyChosen)
{
    const QString folder = QDir::toNativeSeparators(dataDir);
    if (!alreadyChosen &&
        !widgets::askYesNo(parent,
                           QStringLiteral("ملفات التثبيت في المجلد %1 بصيغة Access القديمة، "
                                          "والبرنامج لا يعمل إلا بصيغته الجديدة.\n"
                                          "هل تحوّلها الآن؟ تُنقل ملفات Access الأصلية كما "
                                          "هي إلى المجلد access-originals، ولا يُحذف شيء.")
                               .arg(core::stores::isolated(folder)))) {
        // In place: the folder is both the source and the data folder.
        *error = QStringLiteral("لم يُحوَّل التثبيت فلا يمكن فتحه. يمكن تحويله لاحقاً "
                                "بالأمر:\n%1")
                     .arg(core::stores::commandLine(
                         QStringList{QStringLiteral("--import-access"), folder} +
                         core::stores::dataDirArguments(dataDir)));
        return false;
    }
    // The range 0 to 1 only serves until the first callback brings the real total.
    QProgressDialog progress(QStringLiteral("يُحوَّل التثبيت…"), QString(), 0, 1, parent);
    progress.setObjectName(QStringLiteral("conversionProgress"));
    progress.setWindowTitle(QStringLiteral("تحويل ملفات Access"));
    progress.setLayoutDirection(Qt::RightToLeft);
    progress.setWindowModality(Qt::WindowModal);
    // Without this, Qt holds the dialog back for short work; with 0 it appears at once.
    progress.setMinimumDuration(0);
    progress.setCancelButton(nullptr); // a conversion is all or nothing, never half
    progress.setValue(0);
    core::access::ImportReport report;
    QString problem;
    const bool ok = core::access::importInstallation(
        dataDir, dataDir, &report, &problem, [&progress](int done, int total, const QString &file) {
            // The maximum goes first: a value such as 3 would lie outside the starting range of 0
            // to 1.
            progress.setMaximum(total);
            progress.setValue(done);
            // done counts the files before this one: with done 2 of 5 the label says 3 of 5 while
            // the bar stands at 2.
            progress.setLabelText(QStringLiteral("يُحوَّل الملف %1 (%2 من %3)")
                                      .arg(core::stores::isolated(file))
                                      .arg(done + 1)
                                      .arg(total));
            // The conversion keeps control until it ends, so the dialog is repainted only by
            // handling events here.
            QCoreApplication::processEvents();
        });
    // Reaching the maximum closes the dialog, after a failure too, before a message box opens.
    progress.setValue(progress.maximum());
    if (!ok) {
        *error = QStringLiteral("لم يُحوَّل شيء: ") + problem;
        return false;
    }
    widgets::showNotice(parent, core::access::importSummary(report, dataDir));
    return true;
}

bool refreshFromAccess(QWidget *parent, const core::Installation &installation, QString *error)
{
    // An old text left here would make a cancelled folder choice look like a failure.
    error->clear();
    const QString source = widgets::chooseFolder(
        parent, QStringLiteral("مجلد ملفات Access التي تحدّثها البرامج الأخرى"), QString());
    if (source.isEmpty())
        return false;
    QVector<core::access::TableChange> changes;
    QString problem;
    bool ok = false;
    {
        // The block ends the busy cursor before the summary box waits for the user.
        const widgets::BusyCursor busy;
        core::Installation stores = installation;
        ok = core::access::refreshInstallation(source, stores, &changes, &problem);
    }
    if (!ok) {
        *error = QStringLiteral("لم يُحدَّث شيء: ") + problem;
        return false;
    }
    widgets::showNotice(parent, core::access::refreshSummary(changes, source));
    return true;
}

} // namespace mainwindow

// The main window's refresh from the Access files: the classes and students of the
// grade shown are read again afterwards.
bool FrmMain::refreshFromAccess()
{
    QString error;
    // An empty text means the user chose no folder, so nothing is shown.
    if (!mainwindow::refreshFromAccess(this, m_register.installation(), &error))
        return error.isEmpty() ? false : failed(error);
    // Without grades there is nothing to read again, which counts as success. Otherwise the result
    // is that of the rereading, so false can also follow a refresh that was already written.
    return Combo1->count() == 0 || Combo1_Click();
}

} // namespace gui
