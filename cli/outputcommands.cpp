/*
 * Writes a student's absence report or a day's absence list to a file, and sets the school's name
 * and office. The commands drive the register in i.reg, where order matters: the grades are read
 * first, then a scope is chosen, and the roll and lists are read from that scope. The finished
 * document goes through writeDocument(), and failures leave through fail(). hijriDay() serves the
 * check and the command of the day's list, so both accept the same dates.
 */
#include "cli/outputcommands.h"

#include "cli/actions.h"
#include "cli/commandline.h"
#include "core/details/datecheck.h"
#include "core/session/register.h"
#include "core/stores/numbers.h"
#include "output/documents.h"

#include <QTextStream>

namespace cli {

namespace {

// Returns the exit code for failure, so a caller can report and leave in one statement.
int fail(const Invocation &i, const QString &message)
{
    i.err << message << Qt::endl;
    return 1;
}

bool writeDocument(const output::Document &document, const QString &out, QString *error)
{
    // The checks in this file do not look at --out; a missing one is noticed here, before any file
    // is written.
    if (out.isEmpty()) {
        *error = QStringLiteral("حدد الملف الذي يُحفظ فيه بالخيار --out");
        return false;
    }
    return output::write(document, out, error);
}

QString termOf(const Invocation &i)
{
    // Without --term the report covers both terms, which is 0.
    const QString term = i.option("term");
    return term.isEmpty() ? QStringLiteral("0") : term;
}

// The day asked for; false with the message when it is not a whole Hijri date.

} // namespace

bool hijriDay(const QString &date, core::stores::DayKey *day, QString *error)
{
    // Empty parts are kept by split(): "10/2" has two parts and gets the hint about the form,
    // while "10//1446" has three and is judged by checkWholeDate().
    const QStringList parts = date.split(QLatin1Char('/'));
    if (parts.size() != 3) {
        *error = QStringLiteral("اكتب التاريخ هكذا: اليوم/الشهر/السنة، مثل 10/2/1446");
        return false;
    }
    const QString problem = core::details::checkWholeDate(parts.at(0), parts.at(1), parts.at(2));
    if (!problem.isEmpty()) {
        *error = problem + QStringLiteral(": ") + date;
        return false;
    }
    *day = core::stores::dayKeyFromTexts(parts.at(0), parts.at(1), parts.at(2));
    return true;
}

QString reportCheck(const Invocation &i)
{
    static const QStringList terms = {QStringLiteral("0"), QStringLiteral("1"),
                                      QStringLiteral("2")};
    // Compared as text, so "01" and "3" are both refused, and the toInt() in reportCommand() gets
    // one of the three accepted values.
    if (!terms.contains(termOf(i)))
        return QStringLiteral("الفصل الدراسي يكون 0 (الفصلين) أو 1 أو 2، لا %1")
            .arg(i.option("term"));
    return QString();
}

int reportCommand(const Invocation &i)
{
    core::Register &reg = *i.reg;
    const QString number = i.value;
    QString error;
    // The report is not tied to a day, but choosing a scope takes one, so a default key is passed.
    const core::stores::DayKey anyDay;
    // The whole school is chosen so that the student is found in whatever class he is. The roster
    // searched below belongs to this scope, so this must come first.
    if (!reg.readGrades(&error) || !reg.chooseScope(reg.schoolClass(), false, true, anyDay, &error))
        return fail(i, error);
    // The number as schools write it ("١٢٣", "123.0", "'123"), also as an older import
    // kept it; the report is then that of the number the school keeps.
    const int student = reg.positionByNumber(number);
    if (student < 0)
        return fail(i, QStringLiteral("لا يوجد طالب برقم %1 في المدرسة").arg(number));
    const QVector<core::stores::Student> &roster = reg.roll().roster;
    // The stored number may differ in form from the typed one, so the copy taken here is used for
    // all the reads that follow.
    const QString kept = roster.at(student).number;
    QVector<core::report::Cells> rows;
    const int termFilter = termOf(i).toInt();
    if (!reg.readReport(kept, termFilter, &rows, &error))
        return fail(i, error);
    core::stores::SchoolHeading school;
    QString place;
    core::stores::Enrolment enrolment;
    QStringList times;
    // The chain stops at the first read that fails, and error then holds its reason.
    if (!reg.readSchoolHeading(&school, &error) || !reg.readPlaceOf(kept, &place, &error) ||
        !reg.readStudentTimes(kept, &enrolment, &times, &error))
        return fail(i, error);
    const output::Document document = output::studentReport(school, roster.at(student).fullName,
                                                            kept, termFilter, rows, place, times);
    if (!writeDocument(document, i.option("out"), &error))
        return fail(i, error);
    return 0;
}

QString absencesCheck(const Invocation &i)
{
    core::stores::DayKey day;
    QString error;
    if (!hijriDay(i.value, &day, &error))
        return error;
    // A class is looked up among the classes of its grade, so its code alone does not say which
    // class is meant.
    if (!i.option("class").isEmpty() && i.option("grade").isEmpty())
        return QStringLiteral("الفصل (--class) يُختار مع صفه (--grade)");
    return QString();
}

int absencesCommand(const Invocation &i)
{
    core::Register &reg = *i.reg;
    const QString grade = i.option("grade"), klass = i.option("class");
    core::stores::DayKey day;
    QString error;
    if (!hijriDay(i.value, &day, &error) || !reg.readGrades(&error))
        return fail(i, error);
    bool ok = true;
    // Three scopes are possible: the whole school without --grade, a whole grade with --grade
    // alone, and one class with both. The two flags of chooseScope() mark the whole grade and the
    // whole school, in that order.
    if (grade.isEmpty()) {
        ok = reg.chooseScope(reg.schoolClass(), false, true, day, &error);
    } else {
        int g = -1;
        // Turns the typed code into a position in the list: with codes 4, 5 and 6, "--grade 5"
        // gives g = 1. The search ends at the first match, and -1 means there is none.
        for (int p = 0; p < reg.grades().size() && g < 0; ++p) {
            if (reg.grades().at(p).code == grade)
                g = p;
        }
        if (g < 0)
            return fail(i, QStringLiteral("لا يوجد صف برقم %1 في المدرسة").arg(grade) +
                               choicesText(QStringLiteral("صفوف المدرسة"), reg.grades()));
        // The grade must be chosen before the class is looked for, since the class list searched
        // below depends on it.
        ok = reg.chooseGrade(g, day, &error);
        if (ok && klass.isEmpty()) {
            ok = reg.chooseScope(reg.schoolClass(), true, false, day, &error);
        } else if (ok) {
            int c = -1;
            // The class list is searched only while classesOfGrade() is true. Otherwise c stays
            // -1, and the message below is given an empty list of choices.
            for (int p = 0; reg.classesOfGrade() && p < reg.classes().size() && c < 0; ++p) {
                if (reg.classes().at(p).code == klass)
                    c = p;
            }
            if (c < 0)
                return fail(i, QStringLiteral("لا يوجد فصل برقم %1 في الصف %2").arg(klass, grade) +
                                   choicesText(QStringLiteral("فصول الصف"),
                                               reg.classesOfGrade()
                                                   ? reg.classes()
                                                   : QVector<core::stores::CodedName>()));
            ok = reg.chooseScope(c, false, false, day, &error);
        }
    }
    output::Document document;
    core::stores::SchoolHeading school;
    // A scope that could not be chosen is reported here too, with the error its call left. The
    // order of the tests ensures that the file is written last, after everything it needs has been
    // read.
    if (!ok || !reg.readSchoolHeading(&school, &error) ||
        !output::dayList(reg, school, &document, &error) ||
        !writeDocument(document, i.option("out"), &error))
        return fail(i, error);
    return 0;
}

int setSchoolNameCommand(const Invocation &i)
{
    QString error;
    // Without --office an empty office is passed along with the name.
    if (!i.reg->setSchoolHeading({i.value, i.option("office")}, &error))
        return fail(i, error);
    core::stores::SchoolHeading kept;
    // Read back from the register, so the lines printed show what it now holds and not merely what
    // was typed.
    if (!i.reg->readSchoolHeading(&kept, &error))
        return fail(i, error);
    i.out << QStringLiteral("حُفظ اسم المدرسة: %1").arg(kept.name) << Qt::endl;
    if (!kept.office.isEmpty())
        i.out << QStringLiteral("مكتب التعليم: %1").arg(kept.office) << Qt::endl;
    return 0;
}

} // namespace cli
