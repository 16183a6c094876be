#pragma once

#include "core/installation/installation.h"
#include "core/schoolcalendar/weekcalendar.h"
#include "core/stores/storeaddress.h"

#include <QDialog>

#include <array>

class QLineEdit;
class QPushButton;
class QTableWidget;

namespace gui {

// The week calendar of a school year for one school: the terms and holidays typed as
// Hijri dates (Arabic digits count, as in every date box), the weeks made from them
// shown before anything is written, then written in one transaction after the day's
// backup, as the command --new-calendar does. A calendar the school already has is
// replaced only when the user says so. The window opens on the terms and holidays the
// school keeps as entered; a holiday with its start alone is a holiday of one day.
class CalendarWindow : public QDialog
{
    Q_OBJECT

public:
    CalendarWindow(const core::Installation &installation, const core::StoreAddress &school,
                   const QString &schoolName, QWidget *parent = nullptr);

    // Makes the weeks of the dates typed and shows them; false with the reason in an
    // error box (nothing is shown then).
    bool showWeeks();
    // Makes the weeks again and writes them; false when they cannot be made, the user
    // keeps the calendar there is, or the store refuses (shown).
    bool writeCalendar();
    // True once a calendar was written.
    bool written() const { return m_written; }

    // Adds an empty holiday row and returns its two boxes (start, end).
    std::array<QLineEdit *, 2> addHoliday();

    // The first and the second term: start and end.
    std::array<QLineEdit *, 2> TermStart{};
    std::array<QLineEdit *, 2> TermEnd{};
    QTableWidget *Holidays = nullptr;
    QPushButton *AddHoliday = nullptr;
    QPushButton *RemoveHoliday = nullptr;
    QPushButton *ShowWeeks = nullptr;
    QTableWidget *Weeks = nullptr;
    QPushButton *WriteButton = nullptr;
    QPushButton *CloseButton = nullptr;

private:
    // The weeks of the dates typed; false with the reason.
    // The terms and holidays as typed go into spans when it is given.
    bool makeWeeks(QVector<core::schoolcalendar::Week> *weeks, QString *error,
                   QVector<core::stores::CalendarSpan> *spans = nullptr) const;
    QLineEdit *dateBox(const QString &name);
    // Fills the boxes with the terms and holidays the school keeps as entered.
    void showKeptCalendar();
    void datesChanged();

    core::Installation m_installation;
    core::StoreAddress m_school;
    QString m_schoolName; // how texts name the school: its name, or its code
    bool m_written = false;
};

} // namespace gui
