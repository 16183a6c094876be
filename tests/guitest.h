#pragma once

#include "fixture.h"

#include "core/details/hijricalendar.h"
#include "core/session/register.h"
#include "gui/widgets/controls.h"
#include "gui/widgets/errorbox.h"
#include "gui/widgets/rolllist.h"
#include "gui/mainwindow/frmmain.h"

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QSettings>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

// The windows remember their sizes and the last folder saved in: in a GUI test they
// neither read nor write the user's own settings, but a folder of the test's own,
// removed at its end.
struct TestSettings
{
    TestSettings()
    {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.path());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir.path());
    }
    QTemporaryDir dir;
};
inline const TestSettings kTestSettings;

// Records the error boxes a test causes instead of showing them.
class ErrorRecorder
{
public:
    ErrorRecorder()
    {
        gui::widgets::setErrorPresenter(
            [this](QWidget *, const QString &text) { messages.append(text); });
    }
    ~ErrorRecorder() { gui::widgets::setErrorPresenter({}); }
    QStringList messages;
};

inline QStringList texts(const QListWidget *list)
{
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        out.append(list->item(i)->text());
    return out;
}

// The names a roll list shows, hidden rows included.
inline QStringList texts(const gui::RollList *list)
{
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        out.append(list->text(i));
    return out;
}

// The names a roll list shows to the user: the rows the search leaves.
inline QStringList visibleTexts(const gui::RollList *list)
{
    QStringList out;
    for (int i = 0; i < list->count(); ++i) {
        if (!list->isRowHidden(i))
            out.append(list->text(i));
    }
    return out;
}

inline QStringList texts(const QComboBox *combo)
{
    QStringList out;
    for (int i = 0; i < combo->count(); ++i)
        out.append(combo->itemText(i));
    return out;
}

inline QStringList labels(const gui::FrmMain &w)
{
    return {w.Label2[0]->text(), w.Label2[1]->text(), w.Label2[2]->text(), w.Label2[3]->text()};
}

// The student number a roll or report list item carries.
inline QString numberOf(const QListWidgetItem *item)
{
    QString number;
    gui::widgets::itemNumber(item, &number);
    return number;
}

// The student number on a roll list's row.
inline QString numberOf(const gui::RollList *list, int row)
{
    return list->number(row);
}

// Checks the occurrence-th row of the roll list with the name, as a click would.
inline void check(gui::RollList *list, const QString &name, int occurrence = 0)
{
    for (int i = 0; i < list->count(); ++i) {
        if (list->text(i) == name && occurrence-- == 0) {
            list->setChecked(i, true);
            return;
        }
    }
}

// Types any text, Arabic included, as key presses with that text.
inline void typeText(QWidget *widget, const QString &text)
{
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &release);
    }
}

inline QString todayDay()
{
    return QString::number(core::details::today().day);
}
inline QString todayMonth()
{
    return QString::number(core::details::today().month);
}
inline QString todayYear()
{
    return QString::number(core::details::today().year);
}

// The register on the installation's first school, its first grade and first class, as
// the main window has it when its report button opens the report window.
inline bool openFirstClass(core::Register &reg, QString *error)
{
    if (!reg.openInstallation(error) ||
        (!reg.schools().isEmpty() && !reg.chooseSchool(0, core::stores::DayKey(), error)))
        return false;
    return reg.readGrades(error) && reg.chooseGrade(0, core::stores::DayKey(), error) &&
           reg.chooseScope(0, false, false, core::stores::DayKey(), error);
}

// An installation of one school whose first class (grade 1, class 1 of
// fixture::basicSchool) holds the students of names and numbers, at the same positions,
// with the given absences; and the register on that class, as the main window has it when
// its report button opens the report window on the class's students. A name of four or
// more words is each student's full name as the roll shows it (the words after the third
// are the family name); a shorter one is padded by the empty parts.
struct ClassRegister
{
    fixture::Installation inst;
    core::Register reg{inst.dir()};

    bool open(const QVector<sample::Row> &absences, const QStringList &names,
              const QStringList &numbers, QString *error,
              sample::SchoolData data = fixture::basicSchool())
    {
        for (int i = 0; i < names.size(); ++i) {
            QStringList p = names.at(i).split(QLatin1Char(' '));
            while (p.size() < 4)
                p.append(QString());
            data.students.append(fixture::student(1, 1, p.at(0), p.at(1), p.at(2),
                                                  p.mid(3).join(QLatin1Char(' ')),
                                                  numbers.value(i)));
        }
        data.absences += absences;
        if (!inst.writeSingle(data)) {
            *error = QStringLiteral("the school could not be written");
            return false;
        }
        return openFirstClass(reg, error);
    }
};
