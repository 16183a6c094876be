#include "gui/mainwindow/frmmain.h"

#include "gui/mainwindow/accessconversion.h"
#include "core/details/datecheck.h"
#include "core/details/hijricalendar.h"
#include "core/newinstall/newinstallation.h"
#include "core/stores/datadir.h"
#include "gui/newschool/startchoice.h"
#include "gui/widgets/errorbox.h"
#include "gui/widgets/folderchoice.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

namespace gui {

// Start-up: the installation (converted first when it is still in Access format, made or
// found elsewhere when the folder has none), the school and grade lists, the first grade's first
// class, today's date, the detail lists, and the roll of today.

using widgets::setComboPosition;

bool FrmMain::load()
{
    QString error;
    if (!findInstallation())
        return false;
    const QString dataDir = m_register.dataDir();
    if (mainwindow::isAccessInstallation(dataDir) &&
        !mainwindow::convertAccess(this, dataDir, &error))
        return failed(error);
    RefreshFromAccess->setVisible(mainwindow::wasConverted(dataDir));
    placeTopButtons();
    if (!m_register.openInstallation(&error))
        return failed(error);
    if (!m_register.schools().isEmpty()) {
        {
            const QSignalBlocker blocker(Combo4);
            for (const core::School &school : m_register.schools())
                Combo4->addItem(school.name);
        }
        setComboPosition(Combo4, 0);
        if (!Combo4_Click())
            return false;
    } else {
        Combo4->hide();
        Label1[kSchoolCaption]->hide();
    }

    return showGrades();
}

bool FrmMain::findInstallation()
{
    for (;;) {
        const QString dataDir = m_register.dataDir();
        core::Installation probe = m_register.installation();
        QString error;
        if (!probe.readServerChoice(&error))
            return failed(error);
        if (probe.onServer() || QFileInfo::exists(core::stores::settingsPath(dataDir)))
            return true;
        switch (newschool::chooseStart(this, dataDir, mainwindow::hasAccessFiles(dataDir))) {
        case newschool::StartChoice::ConvertAccess:
            if (!mainwindow::convertAccess(this, dataDir, &error, true)) {
                widgets::showError(this, error); // back to the choice
                break;
            }
            // Access files without their settings file: a single school's file gets an
            // empty list of schools, as its own installation has.
            if (!QFileInfo::exists(core::stores::settingsPath(dataDir)) &&
                QFileInfo::exists(core::stores::singleSchoolPath(dataDir)) &&
                !core::newinstall::createSingleSchoolSettings(dataDir, &error))
                widgets::showError(this, error);
            break;
        case newschool::StartChoice::NewInstallation: {
            QVector<core::School> schools;
            if (!newschool::askSchools(this, dataDir, &schools))
                break;
            if (!core::newinstall::create(dataDir, schools, &error)) {
                widgets::showError(this, error);
                break;
            }
            m_madeHere = true;
            widgets::showNotice(
                this, QStringLiteral("كُتب في المجلد %1 تثبيت جديد. أدخل الطلاب من ملف بالزر "
                                     "«الطلاب من ملف…»، ثم أنشئ تقويم الأسابيع بالزر "
                                     "«تقويم الأسابيع…».")
                          .arg(newschool::folderText(dataDir)));
            break;
        }
        case newschool::StartChoice::OtherFolder: {
            const QString other =
                widgets::chooseFolder(this, QStringLiteral("مجلد بيانات البرنامج"), dataDir);
            if (!other.isEmpty())
                m_register.useDataDir(other);
            break;
        }
        case newschool::StartChoice::Close:
            return false;
        }
    }
}

bool FrmMain::showGrades()
{
    QString error;
    const bool hadGrades = Combo1->count() > 0;
    // The grade list is drawn from the register, with no grade chosen yet.
    if (!m_register.readGrades(&error))
        return failed(error);
    if (Combo1->count() == 0) {
        // A school without grades shows no roll. One made in this window a moment ago
        // shows today's date, not the boxes' names, so that what is typed there first
        // is checked as a date; another keeps its boxes as start-up leaves them.
        if (m_madeHere)
            writeToday();
        return true;
    }

    setComboPosition(Combo1, 0);
    if (!Combo1_Click())
        return false;
    if (hadGrades)
        return true; // the date and the details stay as the user left them

    // Writing the date makes the roll stale: the user refreshes once before recording.
    writeToday();
    MyDayName();
    ASABEE();
    if (!GGG())
        return false;
    statisticsStep();
    setCombo3(core::details::TermDetail, 0);
    tellNotice();
    return true;
}

void FrmMain::writeToday()
{
    const core::details::Date today = core::details::today();
    Text1[core::details::DayBox]->setText(QString::number(today.day));
    Text1[core::details::MonthBox]->setText(QString::number(today.month));
    Text1[core::details::YearBox]->setText(QString::number(today.year));
}

void FrmMain::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (QScreen *screen = this->screen()) {
        QRect frame = frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
    if (Combo1->isEnabled())
        Combo1->setFocus(Qt::OtherFocusReason);
}

void FrmMain::paintEvent(QPaintEvent *event)
{
    QWidget::paintEvent(event);
    if (m_drawn)
        return;
    m_drawn = true;
    if (m_countAfterDrawing) {
        m_countAfterDrawing = false;
        QTimer::singleShot(0, this, [this] { updateFollowUpCount(); });
    }
}

} // namespace gui
