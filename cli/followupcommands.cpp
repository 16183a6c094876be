/*
 * Writes the follow-up list of absences, or issues the letters that are due from it. The checks
 * judge the options without touching the store; the commands rely on them having passed, since
 * they do not test --out or a lone --class again. Each command then has setUp() read the options
 * once more and match the grade and class codes against the school, and build() counts from that
 * request. The list is written straight to its document, while letters go through
 * core::writing::write().
 */
#include "cli/followupcommands.h"

#include "core/details/datecheck.h"
#include "core/details/hijricalendar.h"
#include "core/followup/followup.h"
#include "cli/actions.h"
#include "cli/commandline.h"
#include "core/stores/schoolstore.h"
#include "core/writing/letterswrite.h"
#include "output/documents.h"
#include "output/letters.h"

#include <QFileInfo>
#include <QTextStream>

#include <algorithm>

namespace cli {

namespace {

// What the command is to count: the request and the scope's words, on the school's store.
struct Setup
{
    core::followup::Request request;
    // Words for the heading of the follow-up list only; what is counted is decided by
    // request.scope.
    QString scope;
    core::stores::SchoolHeading school;
};

// The request's term and date from the options; false with the message when one is
// not understood.
bool readRequest(const Invocation &i, core::followup::Request *request, QString *error)
{
    const QString given = i.option("term");
    const QString term = given.isEmpty() ? QStringLiteral("0") : given;
    // Compared as text before toInt(), so nothing but these three gets through: "01" is refused
    // although toInt() would read it as 1.
    if (term != QLatin1String("0") && term != QLatin1String("1") && term != QLatin1String("2")) {
        *error = QStringLiteral("الفصل الدراسي يكون 0 (الفصلين) أو 1 أو 2، لا %1").arg(given);
        return false;
    }
    request->term = term.toInt();
    const QString date = i.option("date");
    // Without --date, request->date keeps the value it was constructed with.
    if (!date.isEmpty()) {
        // 10/2/1446 gives three parts and 10/2 gives two, which is refused. 10//1446 also gives
        // three, the middle one empty, so the parts still need the check below.
        const QStringList parts = date.split(QLatin1Char('/'));
        if (parts.size() != 3) {
            *error = QStringLiteral("اكتب التاريخ هكذا: اليوم/الشهر/السنة، مثل 10/2/1446");
            return false;
        }
        // checkWholeDate() supplies the words for a bad date, and the conversion into
        // request->date runs only when it has none. If the conversion alone fails, the general
        // wording stands in for the empty problem.
        const QString problem =
            core::details::checkWholeDate(parts.at(0), parts.at(1), parts.at(2));
        if (!problem.isEmpty() || !core::details::dayCountFromText(date, &request->date)) {
            *error = (problem.isEmpty() ? QStringLiteral("تاريخ غير صحيح") : problem) +
                     QStringLiteral(": ") + date;
            return false;
        }
    }
    return true;
}

QString check(const Invocation &i)
{
    core::followup::Request request;
    QString error;
    if (!readRequest(i, &request, &error))
        return error;
    // setUp() takes the whole school as soon as the grade is empty, so without this test a lone
    // --class would be ignored silently and far too much counted.
    if (!i.option("class").isEmpty() && i.option("grade").isEmpty())
        return QStringLiteral("الفصل (--class) يُختار مع صفه (--grade)");
    if (i.option("out").isEmpty())
        return QStringLiteral("حدد الملف الذي يُحفظ فيه بالخيار --out");
    return QString();
}

// Fills the scope at one of three widths, returning as soon as it is settled: no grade gives the
// whole school, a grade alone the whole grade, and both a single class. A code the school does not
// have fails with the list of those it has.
bool setUp(const Invocation &i, Setup *setup, QString *error)
{
    core::SchoolStore &store = *i.school;
    if (!readRequest(i, &setup->request, error) || !store.readSchoolHeading(&setup->school, error))
        return false;
    const QString gradeCode = i.option("grade"), classCode = i.option("class");
    core::stores::RollScope &scope = setup->request.scope;
    if (gradeCode.isEmpty()) {
        scope.wholeSchool = true;
        setup->scope = QStringLiteral("جميع طلاب المدرسة");
        return true;
    }
    QVector<core::stores::CodedName> grades;
    if (!store.readGrades(&grades, error))
        return false;
    // Codes are matched as text, so "01" does not find "1". The iterator points into grades, which
    // must stay unchanged until grade->name is last used below.
    const auto grade =
        std::find_if(grades.cbegin(), grades.cend(),
                     [&](const core::stores::CodedName &g) { return g.code == gradeCode; });
    if (grade == grades.cend()) {
        *error = QStringLiteral("لا يوجد صف برقم %1 في المدرسة").arg(gradeCode) +
                 choicesText(QStringLiteral("صفوف المدرسة"), grades);
        return false;
    }
    scope.gradeText = gradeCode;
    if (classCode.isEmpty()) {
        scope.wholeGrade = true;
        setup->scope = QStringLiteral("الصف: %1، جميع الفصول").arg(grade->name);
        return true;
    }
    QVector<core::stores::CodedName> classes;
    // Asked for this grade only, as a class code is looked up within its grade.
    if (!store.readClasses(gradeCode, &classes, error))
        return false;
    const auto klass =
        std::find_if(classes.cbegin(), classes.cend(),
                     [&](const core::stores::CodedName &c) { return c.code == classCode; });
    if (klass == classes.cend()) {
        *error = QStringLiteral("لا يوجد فصل برقم %1 في الصف %2").arg(classCode, gradeCode) +
                 choicesText(QStringLiteral("فصول الصف"), classes);
        return false;
    }
    scope.classText = classCode;
    setup->scope = QStringLiteral("الصف: %1، الفصل: %2").arg(grade->name, klass->name);
    return true;
}

// Returns the exit code so that a command can report and leave in one statement.
int fail(QTextStream &err, const QString &message)
{
    err << message << Qt::endl;
    return 1;
}

} // namespace

QString followUpCheck(const Invocation &i)
{
    return check(i);
}

int followUpCommand(const Invocation &i)
{
    Setup setup;
    QString error;
    core::followup::List list;
    // The order matters: setUp() fills the request that build() reads, and the first failure stops
    // the chain with its own reason in error.
    if (!setUp(i, &setup, &error) ||
        !core::followup::build(*i.school, setup.request, &list, &error))
        return fail(i.err, error);
    const QString out = i.option("out");
    const output::Document document = output::followUpList(setup.school, list, setup.scope);
    if (!output::write(document, out, &error))
        return fail(i.err, error);
    i.out << QStringLiteral("كُتبت متابعة الغياب في %1: عدد الطلاب %2، ومن بلغ مرحلة لم يصدر "
                            "خطابها %3")
                 .arg(out)
                 .arg(list.lines.size())
                 .arg(list.pending())
          << Qt::endl;
    return 0;
}

QString lettersCheck(const Invocation &i)
{
    const QString out = i.option("out");
    // suffix() is what follows the last dot, so letters.PDF passes and letters.pdf.txt is refused.
    // An empty --out is let through here because check() has the message for it.
    if (!out.isEmpty() &&
        QFileInfo(out).suffix().compare(QLatin1String("pdf"), Qt::CaseInsensitive) != 0)
        return QStringLiteral("الخطابات تُحفظ في ملف PDF: %1").arg(out);
    return check(i);
}

int lettersCommand(const Invocation &i)
{
    Setup setup;
    QString error;
    core::followup::List list;
    QVector<core::followup::LetterDue> due;
    if (!setUp(i, &setup, &error) ||
        !core::followup::build(*i.school, setup.request, &list, &error) ||
        !core::followup::lettersDue(list, i.option("step"), i.has("again"), &due, &error))
        return fail(i.err, error);
    // Nothing due is a normal outcome, so the exit code is 0; no file is written.
    if (due.isEmpty()) {
        i.out << QStringLiteral("لا خطابات مستحقة: لم يبلغ أحد مرحلة لها خطاب لم يصدر") << Qt::endl;
        return 0;
    }
    // The letters are dated today; the date asked only fixes what is counted.
    const QString out = i.option("out");
    QVector<core::followup::LetterDue> issued;
    // due was worked out before this write, and the step reports through issued what it really
    // issued. issued can come back empty although due was not, when another desk got there first,
    // so the replies below go by issued and only after saved() is true.
    const core::writing::Result result =
        core::writing::write(*i.school, core::writing::issueLettersFailure(),
                             core::writing::issueLettersStep(
                                 list, due, out, output::letterPaper(setup.school, list), &issued));
    if (!result.saved())
        return fail(i.err, result.message);
    if (issued.isEmpty()) {
        i.out << QStringLiteral(
                     "لا خطابات مستحقة: أصدرها جهاز آخر قبل قليل، فلم يُصدر شيء مرة ثانية")
              << Qt::endl;
        return 0;
    }
    i.out << QStringLiteral("كُتبت الخطابات في %1 وسُجل إصدارها: عدد الخطابات %2")
                 .arg(out)
                 .arg(issued.size())
          << Qt::endl;
    return 0;
}

} // namespace cli
