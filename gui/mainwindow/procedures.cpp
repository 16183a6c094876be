#include "gui/mainwindow/frmmain.h"

#include "gui/widgets/errorbox.h"
#include "gui/widgets/lengthlimit.h"
#include "output/documents.h"
#include "core/details/datecheck.h"
#include "core/details/hijricalendar.h"
#include "core/details/weekpresets.h"
#include "core/roll/roll.h"
#include "core/stores/numbers.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>

namespace gui {

// The main window's procedures that its handlers call: drawing the scope and the roll
// from the register, the roll builder GGG, and the detail lists with their presets
// from the date (ASABEE, MyDayName, CALL_WEEK).

using widgets::fillCombo;
using widgets::setComboPosition;

namespace {

long todayCount()
{
    const core::details::Date t = core::details::today();
    long count = 0;
    core::details::dayCountFromParts(t.year, t.month, t.day, &count);
    return count;
}

QStringList itemsOf(const QComboBox *combo)
{
    QStringList items;
    for (int i = 0; i < combo->count(); ++i)
        items.append(combo->itemText(i));
    return items;
}

} // namespace

void FrmMain::redrawScope()
{
    // A list's items are replaced only when they differ, which keeps an open popup.
    const auto setItems = [](QComboBox *combo, const QVector<core::stores::CodedName> &list) {
        QStringList names;
        for (const core::stores::CodedName &c : list)
            names.append(c.name);
        const QSignalBlocker blocker(combo);
        if (itemsOf(combo) != names) {
            combo->clear();
            combo->addItems(names);
        }
    };
    setComboPosition(Combo4, m_register.school());
    setItems(Combo1, m_register.grades());
    setComboPosition(Combo1, m_register.grade());
    setItems(Combo2, m_register.classes());
    setComboPosition(Combo2, m_register.schoolClass());
    const QSignalBlocker blocker1(Check1);
    const QSignalBlocker blocker2(Check2);
    Check1->setChecked(m_register.wholeGrade());
    Check2->setChecked(m_register.wholeSchool());
}

void FrmMain::redrawRoll()
{
    const core::roll::Roll &r = m_register.roll();
    {
        // The lists show the roll itself; a new roll has no check marks and no current
        // row, and runs no handler.
        const QSignalBlocker blocker7(List7);
        const QSignalBlocker blocker5(List5);
        List5->setRoll(r);
        List7->setRoll(r);
    }
    statisticsStep();
}

// ---- the roll ----

bool FrmMain::GGG()
{
    QString error;
    if (!m_register.buildRoll(rollDay(), &error)) {
        // Nothing of another date or scope stays on screen, and nothing can be
        // recorded, until the roll is refreshed.
        m_register.dropRoll();
        return failed(error);
    }
    redrawScope();
    tellNotice();
    return true;
}

core::stores::DayKey FrmMain::rollDay() const
{
    return core::stores::dayKeyFromTexts(Text1[core::details::DayBox]->text(),
                                         Text1[core::details::MonthBox]->text(),
                                         Text1[core::details::YearBox]->text());
}

void FrmMain::statisticsStep()
{
    const core::roll::Statistics s = m_register.statistics();
    Label2[StudentCount]->setText(s.total);
    Label2[PresentCount]->setText(s.present);
    Label2[AbsentCount]->setText(s.absent);
    Label2[AbsenceRate]->setText(s.rate);
}

// ---- details ----

void FrmMain::ASABEE()
{
    fillCombo(Combo3[core::details::WeekDetail], core::details::weekItems());
}

void FrmMain::setCombo3(int index, int position)
{
    if (position < -1 || position >= Combo3[index]->count())
        return; // not a position of this list: the choice stays
    setComboPosition(Combo3[index], position);
    Combo3_Click(index);
}

core::details::Choices FrmMain::choices() const
{
    core::details::Choices c;
    c.day = Combo3[core::details::DayDetail]->currentIndex();
    c.week = Combo3[core::details::WeekDetail]->currentIndex();
    c.term = Combo3[core::details::TermDetail]->currentIndex();
    c.excuse = Combo3[core::details::ExcuseDetail]->currentIndex();
    c.reason = widgets::comboPosition(Combo3[core::details::ReasonDetail]);
    c.reasonText = Combo3[core::details::ReasonDetail]->currentText();
    return c;
}

void FrmMain::MyDayName()
{
    setCombo3(core::details::DayDetail,
              core::details::dayPositionForDateTexts(Text1[core::details::DayBox]->text(),
                                                     Text1[core::details::MonthBox]->text(),
                                                     Text1[core::details::YearBox]->text()));
}

void FrmMain::CALL_WEEK()
{
    QString error;
    QVector<core::stores::WeekRow> rows;
    QVector<core::stores::CalendarSpan> spans;
    m_placeDate = dateText();
    m_weekNote.clear();
    // Presets are a convenience: a calendar that cannot be read changes nothing.
    if (!m_register.readWeeks(&rows, &error) || !m_register.readCalendarSpans(&spans, &error)) {
        m_datePlace = core::details::placeOfDate(
            Text1[core::details::DayBox]->text(), Text1[core::details::MonthBox]->text(),
            Text1[core::details::YearBox]->text(), {}, todayCount());
        return;
    }
    const QString day = Text1[core::details::DayBox]->text(),
                  month = Text1[core::details::MonthBox]->text(),
                  year = Text1[core::details::YearBox]->text();
    auto steps = core::details::weekPresets(day, month, year, rows);
    // A date that no week holds keeps nothing of the date before: the week becomes "-"
    // and the term is the user's to choose, and the status line says why.
    const core::details::DatePlace place =
        core::details::placeOfDate(day, month, year, rows, todayCount(), spans);
    m_datePlace = place;
    if (place.noWeek())
        steps = core::details::noWeekPresets();
    for (const core::details::PresetStep &step : steps)
        setCombo3(step.combo, step.position);
    m_weekNote = core::details::noWeekNote(place);
}

QString FrmMain::dateText() const
{
    return Text1[core::details::DayBox]->text() + QLatin1Char('/') +
           Text1[core::details::MonthBox]->text() + QLatin1Char('/') +
           Text1[core::details::YearBox]->text();
}

bool FrmMain::confirmUnusualDate()
{
    if (m_confirmedDate == dateText())
        return true;
    // The place the refresh found against the calendar; the store is not asked again
    // (a click that cannot reach it must fail in recording, with its own message). For
    // another date only the weekday and today are known.
    const core::details::DatePlace place =
        m_placeDate == dateText()
            ? m_datePlace
            : core::details::placeOfDate(Text1[core::details::DayBox]->text(),
                                         Text1[core::details::MonthBox]->text(),
                                         Text1[core::details::YearBox]->text(), {}, todayCount());
    // The date as every date is shown (day and month in two digits), not as typed.
    const QString question =
        core::details::recordingQuestion(place, core::details::shownHijri(place.dayCount));
    if (question.isEmpty())
        return true;
    if (!widgets::askYesNo(this, question))
        return false;
    m_confirmedDate = dateText();
    return true;
}

void FrmMain::showStatus()
{
    if (m_waiting)
        return; // the line says what the window waits for until the wait ends
    showStatusText(m_register.rollIsStale()
                       ? QStringLiteral("اضغط علامة التحديث لعرض كشف هذا التاريخ")
                       : m_weekNote);
}

void FrmMain::showWaiting(bool waiting)
{
    if (waiting == m_waiting)
        return;
    m_waiting = waiting;
    if (waiting) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        showStatusText(QStringLiteral("يُفحص ملف المدرسة وتُحفظ نسخة اليوم الاحتياطية منه، لحظة…"));
    } else {
        QApplication::restoreOverrideCursor();
        showStatus();
    }
}

void FrmMain::showStatusText(const QString &text)
{
    // The line is as wide as the middle frame: a text keeps the 8-point font when it
    // fits, else takes the largest size down to 7 points that fits; one still too long
    // ends in "…", its whole text in the tooltip. Its beginning is never cut.
    QFont font = StatusLine->font();
    if (font.pointSizeF() != kStatusPoints) {
        font.setPointSizeF(kStatusPoints);
        StatusLine->setFont(font);
    }
    const int room = StatusLine->contentsRect().width();
    widgets::fitText(StatusLine, text, StatusLine->width() - room);
    StatusLine->setText(QFontMetrics(StatusLine->font()).elidedText(text, Qt::ElideRight, room));
    StatusLine->setToolTip(text);
}

void FrmMain::tellNotice()
{
    const QString notice = m_register.takeNotice();
    if (!notice.isEmpty())
        widgets::showError(this, notice);
    showRemarkLimit();
}

void FrmMain::showRemarkLimit()
{
    const int limit = m_register.remarkLimit();
    Combo3[core::details::ReasonDetail]->setToolTip(
        QStringLiteral("يحفظ ملف المدرسة من السبب %1 على الأكثر")
            .arg(core::stores::counted(limit, core::stores::letterNoun())));
    m_reasonLimit->setLimit(limit);
}

bool FrmMain::dayListDocument(output::Document *document, QString *error)
{
    if (!m_register.hasRoll()) {
        *error = QStringLiteral("لا يوجد كشف معروض: اضغط زر التحديث أولاً");
        return false;
    }
    if (m_register.rollIsStale()) { // the list shown may be another day's
        *error = QStringLiteral("تغيّر التاريخ المكتوب: اضغط زر التحديث أولاً");
        return false;
    }
    core::stores::SchoolHeading school;
    return m_register.readSchoolHeading(&school, error) &&
           output::dayList(m_register, school, document, error);
}

} // namespace gui
