#include "core/studentimport/studentimport.h"

#include "core/stores/storeaddress.h"
#include "core/studentimport/sheetreader.h"
#include "core/writing/schoolwrite.h"

#include <QHash>
#include <QRegularExpression>

#include <algorithm>

namespace core::studentimport {

namespace {

QString header(const QString &cell)
{
    QString h = cell;
    h.remove(QChar(0xFEFF)); // a byte-order mark never hides the first header
    return h.simplified();
}

QString cellAt(const QStringList &cells, int column)
{
    return column >= 0 && column < cells.size() ? cells.at(column).trimmed() : QString();
}

QString joined(const QString (&names)[4])
{
    return names[0] + QLatin1Char(' ') + names[1] + QLatin1Char(' ') + names[2] + QLatin1Char(' ') +
           names[3];
}

} // namespace

QString looseNumber(const QString &number)
{
    QString n = number;
    n.remove(QRegularExpression(QStringLiteral("\\s")));
    qsizetype zeros = 0;
    while (zeros < n.size() - 1 && n.at(zeros) == QLatin1Char('0'))
        ++zeros;
    return n.mid(zeros);
}

bool SheetParser::findHeader(const QStringList &cells)
{
    int number = -1, fullName = -1, grade = -1, klass = -1;
    int names[4] = {-1, -1, -1, -1};
    for (int i = 0; i < cells.size(); ++i) {
        const QString h = header(cells.at(i));
        if (number < 0 &&
            (h == QStringLiteral("رقم الطالب") || h == QStringLiteral("السجل المدني") ||
             h == QStringLiteral("رقم الهوية") ||
             h.compare(QLatin1String("numberh"), Qt::CaseInsensitive) == 0))
            number = i;
        else if (fullName < 0 && h == QStringLiteral("اسم الطالب"))
            fullName = i;
        else if (grade < 0 && h == QStringLiteral("الصف"))
            grade = i;
        else if (klass < 0 && h == QStringLiteral("الفصل"))
            klass = i;
        for (int k = 0; k < 4; ++k) {
            if (names[k] < 0 &&
                h.compare(QStringLiteral("name%1").arg(k + 1), Qt::CaseInsensitive) == 0)
                names[k] = i;
        }
    }
    if (number < 0 || grade < 0 || klass < 0 || (fullName < 0 && names[0] < 0))
        return false;
    m_number = number;
    m_fullName = fullName;
    m_grade = grade;
    m_class = klass;
    std::copy(names, names + 4, m_names);
    m_haveHeader = true;
    return true;
}

void SheetParser::addRow(int rowNumber, const QStringList &cells)
{
    if (!m_haveHeader) {
        findHeader(cells);
        return;
    }
    SheetStudent s;
    s.row = rowNumber;
    s.number = cellAt(cells, m_number);
    if (m_fullName >= 0) {
        const QStringList words =
            cellAt(cells, m_fullName).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        for (int k = 0; k < 3 && k < words.size(); ++k)
            s.names[k] = words.at(k);
        s.names[3] = words.mid(3).join(QLatin1Char(' '));
    } else {
        for (int k = 0; k < 4; ++k)
            s.names[k] = cellAt(cells, m_names[k]).simplified();
    }
    s.grade = cellAt(cells, m_grade).simplified();
    s.klass = cellAt(cells, m_class).simplified();
    QStringList missing;
    if (s.number.isEmpty())
        missing << QStringLiteral("رقم الطالب");
    if (s.names[0].isEmpty())
        missing << QStringLiteral("اسم الطالب");
    if (s.grade.isEmpty())
        missing << QStringLiteral("الصف");
    if (s.klass.isEmpty())
        missing << QStringLiteral("الفصل");
    if (!missing.isEmpty())
        m_problems.append(
            {rowNumber, QStringLiteral("ليس فيه %1").arg(missing.join(QStringLiteral(" ولا ")))});
    m_students.append(s);
}

void SheetParser::finish()
{
    if (!m_haveHeader) {
        m_problems.append({0, QStringLiteral("لم يوجد سطر عناوين فيه رقم الطالب (أو السجل المدني "
                                             "أو رقم الهوية) واسم الطالب والصف والفصل")});
        return;
    }
    QHash<QString, int> firstRow;
    for (const SheetStudent &s : m_students) {
        if (s.number.isEmpty())
            continue;
        const auto it = firstRow.constFind(s.number);
        if (it != firstRow.constEnd()) {
            m_problems.append({s.row, QStringLiteral("الرقم %1 مكرر، وقد جاء في السطر %2")
                                          .arg(s.number)
                                          .arg(it.value())});
        } else {
            firstRow.insert(s.number, s.row);
        }
    }
    std::stable_sort(m_problems.begin(), m_problems.end(),
                     [](const Problem &a, const Problem &b) { return a.row < b.row; });
}

bool makePlan(const QVector<SheetStudent> &students, const QVector<stores::Student> &roster,
              const QVector<stores::CodedName> &grades, const QVector<stores::ClassRow> &classes,
              bool removeMissing, Plan *plan, QVector<Problem> *problems)
{
    *plan = Plan();
    QHash<QString, int> rosterAt, looseAt;
    for (int i = 0; i < roster.size(); ++i) {
        rosterAt.insert(roster.at(i).number, i);
        looseAt.insert(looseNumber(roster.at(i).number), i);
    }
    for (const SheetStudent &s : students) {
        if (s.number.isEmpty() || rosterAt.contains(s.number))
            continue;
        const auto it = looseAt.constFind(looseNumber(s.number));
        if (it != looseAt.constEnd()) {
            problems->append({s.row, QStringLiteral("الرقم «%1» يختلف عن رقم الطالب «%2» في "
                                                    "المدرسة بالمسافات أو الأصفار في أوله فقط")
                                         .arg(s.number, roster.at(it.value()).number)});
        }
    }
    std::stable_sort(problems->begin(), problems->end(),
                     [](const Problem &a, const Problem &b) { return a.row < b.row; });
    if (!problems->isEmpty())
        return false;

    // Grades and classes by name; new ones numbered after the highest.
    QHash<QString, int> gradeCode;
    QHash<int, QString> gradeName;
    int nextGrade = 1;
    for (const stores::CodedName &g : grades) {
        const int code = g.code.toInt();
        gradeCode.insert(g.name.simplified(), code);
        gradeName.insert(code, g.name);
        nextGrade = std::max(nextGrade, code + 1);
    }
    QHash<QString, int> classCode;     // "grade\nname" -> mosalsalf
    QHash<QString, QString> className; // "grade\nnumber" -> name
    QHash<int, int> nextClass;
    for (const stores::ClassRow &c : classes) {
        const int grade = c.grade.toInt(), number = c.number.toInt();
        classCode.insert(QString::number(grade) + QLatin1Char('\n') + c.name.simplified(), number);
        className.insert(QString::number(grade) + QLatin1Char('\n') + QString::number(number),
                         c.name);
        nextClass[grade] = std::max(nextClass.value(grade, 1), number + 1);
    }
    const auto placeText = [&](const QString &grade, const QString &klass) {
        const int g = grade.toInt();
        return gradeName.value(g, grade) + QStringLiteral(" / ") +
               className.value(QString::number(g) + QLatin1Char('\n') + klass, klass);
    };

    QSet<QString> inSheet;
    for (const SheetStudent &s : students) {
        inSheet.insert(s.number);
        int grade = gradeCode.value(s.grade, -1);
        if (grade < 0) {
            grade = nextGrade++;
            gradeCode.insert(s.grade, grade);
            gradeName.insert(grade, s.grade);
            plan->changes.newGrades.append({QString(), QString::number(grade), s.grade});
        }
        const QString classKey = QString::number(grade) + QLatin1Char('\n') + s.klass;
        int klass = classCode.value(classKey, -1);
        if (klass < 0) {
            klass = nextClass.value(grade, 1);
            nextClass[grade] = klass + 1;
            classCode.insert(classKey, klass);
            className.insert(QString::number(grade) + QLatin1Char('\n') + QString::number(klass),
                             s.klass);
            plan->changes.newClasses.append(
                {QString::number(grade), QString::number(klass), s.klass});
        }
        stores::StudentRecord record;
        record.grade = grade;
        record.klass = klass;
        std::copy(s.names, s.names + 4, record.names);
        record.number = s.number;
        const QString name = joined(s.names).simplified();
        const auto it = rosterAt.constFind(s.number);
        if (it == rosterAt.constEnd()) {
            plan->changes.added.append(record);
            plan->added << s.number + QLatin1Char(' ') + name;
            continue;
        }
        const stores::Student &old = roster.at(it.value());
        const bool moved = old.grade.toInt() != grade || old.klass.toInt() != klass;
        const bool renamed = old.fullName != joined(s.names);
        if (moved) {
            plan->moved << QStringLiteral("%1 %2: %3 ← %4")
                               .arg(s.number, name,
                                    placeText(QString::number(grade), QString::number(klass)),
                                    placeText(old.grade, old.klass));
        }
        if (renamed) {
            plan->renamed
                << QStringLiteral("%1: %2 ← %3").arg(s.number, name, old.fullName.simplified());
        }
        if (moved || renamed)
            plan->changes.changed.append(record);
    }
    for (const stores::Student &old : roster) {
        if (inSheet.contains(old.number))
            continue;
        plan->missing << old.number + QLatin1Char(' ') + old.fullName.simplified();
        if (removeMissing)
            plan->changes.removed << old.number;
    }
    return true;
}

bool planSheet(SchoolStore &store, const QString &file, const QString &sheet, bool removeMissing,
               Plan *plan, QVector<Problem> *problems, QString *error)
{
    SheetParser parser;
    if (!sheetreader::readRows(
            file, sheet,
            [&parser](int row, const QStringList &cells) { parser.addRow(row, cells); }, error))
        return false;
    parser.finish();
    *problems = parser.problems();

    QVector<stores::Student> roster;
    QVector<stores::CodedName> grades;
    QVector<stores::ClassRow> classes;
    stores::RollScope everyone;
    everyone.wholeSchool = true;
    QString why;
    if (!store.readRoster(everyone, &roster, &why) || !store.readGrades(&grades, &why) ||
        !store.readAllClasses(&classes, &why)) {
        *error =
            QStringLiteral("تعذر قراءة الطلاب من %1: %2").arg(store.address().displayName(), why);
        return false;
    }
    *plan = Plan();
    makePlan(parser.students(), roster, grades, classes, removeMissing, plan, problems);
    return true;
}

bool writePlan(SchoolStore &store, const Plan &plan, QString *error)
{
    const writing::Result result =
        writing::write(store, QStringLiteral("تعذر كتابة الطلاب في %1، ولم يتغير شيء"),
                       [&plan](SchoolStore &school, QString *words) {
                           return school.applyStudentChanges(plan.changes, words);
                       });
    if (!result.saved())
        *error = result.message;
    return result.saved();
}

} // namespace core::studentimport
