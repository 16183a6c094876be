/*
 * Turns the rows of a student sheet into a plan of changes to a school's store and writes that
 * plan in a separate step. planSheet drives the reading half: column limits go into a SheetParser,
 * readRows hands it the rows, finish adds the checks across rows, and makePlan compares the result
 * with the school's roster, grades, classes and enrolments. Problems gather by row number in one
 * list, and a single one makes makePlan refuse. writePlan applies the changes through
 * writing::write, and the last functions list or remove grades and classes without students.
 */
#include "core/studentimport/studentimport.h"

#include "core/details/datecheck.h"
#include "core/stores/numbers.h"
#include "core/stores/storeaddress.h"
#include "core/stores/storecheck.h"
#include "core/studentimport/sheetreader.h"
#include "core/writing/schoolwrite.h"

#include <QHash>
#include <QRegularExpression>

#include <algorithm>
#include <tuple>

namespace core::studentimport {

namespace {

// Runs of spaces and line ends inside a heading become one space, so a heading wrapped over two
// lines in its cell still matches in findHeader.
QString header(const QString &cell)
{
    QString h = cell;
    h.remove(QChar(0xFEFF)); // a byte-order mark never hides the first header
    return h.simplified();
}

// A column of -1 (a heading the sheet lacks) and a row shorter than the header row both give an
// empty text, so callers need no bounds check.
QString cellAt(const QStringList &cells, int column)
{
    return column >= 0 && column < cells.size() ? cells.at(column).trimmed() : QString();
}

// Puts in its three spaces even around empty parts: A, B, empty, D gives "A B  D" with two spaces.
// Callers that measure or show the name call simplified() on it; makePlan's comparison with the
// school's name uses it as it is.
QString joined(const QString (&names)[4])
{
    return names[0] + QLatin1Char(' ') + names[1] + QLatin1Char(' ') + names[2] + QLatin1Char(' ') +
           names[3];
}

QString letters(int count)
{
    return stores::counted(count, stores::letterNoun());
}

// The first control character of a cell (NUL, ESC and the like, which no text holds and
// which a file damaged or copied from another program may carry), as U+XXXX; empty when
// it has none. A tab or a line end is a space in a cell.
QString controlCharacter(const QString &cell)
{
    // Invisible format characters such as direction marks are of another Unicode category and
    // pass. toUpper is for the hex digits: ESC gives U+001B.
    for (const QChar c : cell) {
        if (c.category() == QChar::Other_Control && c != QLatin1Char('\t') &&
            c != QLatin1Char('\n') && c != QLatin1Char('\r'))
            return QStringLiteral("U+%1").arg(c.unicode(), 4, 16, QLatin1Char('0')).toUpper();
    }
    return QString();
}

using stores::numberKey;

// The length declared with a column's type, else 255.
int declaredLength(const QVector<stores::DeclaredColumn> &columns, const QString &name)
{
    // Takes a single number in brackets: varchar(30) gives 30. A type without one, or with two as
    // in decimal(10,2), does not match; the empty capture then reads as 0 and falls back to 255.
    static const QRegularExpression length(QStringLiteral("\\(\\s*(\\d+)\\s*\\)"));
    for (const stores::DeclaredColumn &c : columns) {
        if (c.name.compare(name, Qt::CaseInsensitive) != 0)
            continue;
        const int n = length.match(c.declaredType).captured(1).toInt();
        return n > 0 ? n : 255;
    }
    return 255;
}

} // namespace

// Reads the columns of all three tables before touching *limits, so a failure leaves the caller's
// limits as they were. fullName is not set from a column: it keeps the value a new TextLimits
// starts with.
bool readTextLimits(SchoolStore &store, TextLimits *limits, QString *error)
{
    QVector<stores::DeclaredColumn> students, grades, classes;
    if (!stores::columnsOf(store.connection(), QStringLiteral("st_student"), &students, error) ||
        !stores::columnsOf(store.connection(), QStringLiteral("st_sofoof"), &grades, error) ||
        !stores::columnsOf(store.connection(), QStringLiteral("st_fosool"), &classes, error))
        return false;
    *limits = TextLimits();
    limits->number = declaredLength(students, QStringLiteral("numberh"));
    for (int k = 0; k < 4; ++k)
        limits->names[k] = declaredLength(students, QStringLiteral("name%1").arg(k + 1));
    limits->grade = declaredLength(grades, QStringLiteral("safname"));
    limits->klass = declaredLength(classes, QStringLiteral("faslname"));
    return true;
}

// Ranked names sort before unranked ones, then by stage, then by rank: stage 0 rank 6 comes before
// stage 1 rank 1. Names with equal keys are equivalent, so makePlan's stable sort leaves them in
// the order of the sheet.
bool GradeOrder::operator<(const GradeOrder &other) const
{
    const auto key = [](const GradeOrder &o) {
        return std::make_tuple(o.hasRank ? 0 : 1, o.stage, o.rank);
    };
    return key(*this) < key(other);
}

// Reads a grade's place in the school from the words of its name. "الصف الأول المتوسط" gives rank
// 1 from its second word and stage 1 from its third; the first word matches nothing and is passed
// over.
GradeOrder gradeOrder(const QString &name)
{
    // The ranks and stages as stores::searchKey writes them, without their article.
    static const QStringList ranks[6] = {
        {QStringLiteral("اول"), QStringLiteral("اولي")},
        {QStringLiteral("ثاني"), QStringLiteral("ثانيه")},
        {QStringLiteral("ثالث"), QStringLiteral("ثالثه")},
        {QStringLiteral("رابع"), QStringLiteral("رابعه")},
        {QStringLiteral("خامس"), QStringLiteral("خامسه")},
        {QStringLiteral("سادس"), QStringLiteral("سادسه")},
    };
    GradeOrder order;
    const QStringList words = stores::searchKey(name).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (QString word : words) {
        // The article is taken off words longer than three letters, so at least two letters remain
        // to compare.
        if (word.size() > 3 && word.startsWith(QStringLiteral("ال")))
            word.remove(0, 2);
        if (word.startsWith(QStringLiteral("ابتدا")))
            order.stage = 0;
        else if (word.startsWith(QStringLiteral("متوسط")))
            order.stage = 1;
        else if (word.startsWith(QStringLiteral("ثانوي")))
            order.stage = 2;
        // The first rank found stands, while the stage is still read from later words. That is why
        // this test comes after the stage tests: in "اول متوسط" the stage follows the rank.
        if (order.hasRank)
            continue;
        bool digit = false;
        const int n = word.toInt(&digit);
        // A grade may be written with a digit, as "1 متوسط". Numbers outside 1 to 6 are not ranks.
        if (digit && n >= 1 && n <= 6) {
            order.hasRank = true;
            order.rank = n;
            continue;
        }
        for (int r = 0; r < 6; ++r) {
            if (ranks[r].contains(word)) {
                order.hasRank = true;
                order.rank = r + 1;
            }
        }
    }
    return order;
}

// The loosest form of a number, used to notice near matches and not to store: "00 123" gives
// "123". The loop stops before the last character, so "000" gives "0" and an empty text stays
// empty.
QString looseNumber(const QString &number)
{
    QString n = number;
    n.remove(QRegularExpression(QStringLiteral("\\s")));
    qsizetype zeros = 0;
    while (zeros < n.size() - 1 && n.at(zeros) == QLatin1Char('0'))
        ++zeros;
    return n.mid(zeros);
}

// Looks for the known headings in one row and accepts it when the required ones are there. The
// columns are gathered in locals and copied to the members only on success, so a title row above
// the header leaves no trace. When a heading occurs twice, the first column with it counts.
bool SheetParser::findHeader(const QStringList &cells)
{
    int number = -1, fullName = -1, grade = -1, klass = -1, joinedAt = -1, leftAt = -1;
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
        else if (joinedAt < 0 && h == QStringLiteral("تاريخ الالتحاق"))
            joinedAt = i;
        else if (leftAt < 0 && h == QStringLiteral("تاريخ الانتقال"))
            leftAt = i;
        // The four name parts are matched apart from the chain above, each by its own heading,
        // name1 to name4, in either letter case.
        for (int k = 0; k < 4; ++k) {
            if (names[k] < 0 &&
                h.compare(QStringLiteral("name%1").arg(k + 1), Qt::CaseInsensitive) == 0)
                names[k] = i;
        }
    }
    // The name may come as one full-name column or in parts, of which only name1 is required. The
    // dates and name2 to name4 are optional and stay -1 when absent.
    if (number < 0 || grade < 0 || klass < 0 || (fullName < 0 && names[0] < 0))
        return false;
    m_number = number;
    m_fullName = fullName;
    m_grade = grade;
    m_class = klass;
    m_joined = joinedAt;
    m_left = leftAt;
    std::copy(names, names + 4, m_names);
    m_haveHeader = true;
    return true;
}

// Handles one row, in the order the sheet gives them. Rows up to and including the header row make
// no student; each later row adds one SheetStudent, even when it has problems. All the problems of
// a row are joined into one Problem, so the user sees them together.
void SheetParser::addRow(int rowNumber, const QStringList &cells)
{
    if (!m_haveHeader) {
        findHeader(cells);
        return;
    }
    SheetStudent s;
    s.row = rowNumber;
    QStringList problems;

    // A control character anywhere in the cells read: the row is not read further.
    QVector<QPair<int, QString>> read{{m_number, QStringLiteral("رقم الطالب")},
                                      {m_fullName, QStringLiteral("اسم الطالب")},
                                      {m_grade, QStringLiteral("الصف")},
                                      {m_class, QStringLiteral("الفصل")},
                                      {m_joined, QStringLiteral("تاريخ الالتحاق")},
                                      {m_left, QStringLiteral("تاريخ الانتقال")}};
    for (int k = 0; k < 4; ++k)
        read.append({m_names[k], QStringLiteral("name%1").arg(k + 1)});
    for (const auto &[column, label] : std::as_const(read)) {
        // The raw cell is tested and not cellAt's text: trimming would take off a vertical tab at
        // the end of a cell before it could be reported.
        const QString control =
            column >= 0 && column < cells.size() ? controlCharacter(cells.at(column)) : QString();
        if (!control.isEmpty())
            problems << QStringLiteral("في %1 محرف تحكم لا يُرى (%2) لا يكون في نص، فلعل الملف "
                                       "تالف أو نُسخت إليه نصوص من برنامج آخر")
                            .arg(label, control);
    }
    // The student kept here has his row number and nothing else. His number is empty, so finish
    // leaves him out of the search for duplicates, and the problem recorded here stops makePlan
    // later.
    if (!problems.isEmpty()) {
        m_problems.append({rowNumber, problems.join(QStringLiteral("؛ "))});
        m_students.append(s);
        return;
    }

    // A number as schools write it; a grade or a class is a number or a name.
    const auto readNumber = [&problems](const QString &text, const QString &label,
                                        bool nameAllowed) {
        // The digits readWrittenNumber gives replace the text of a number. A fraction such as 5.5
        // is a problem for a student number but a possible name for a grade or class. Returning
        // the text after a problem keeps the field from also being reported as missing.
        QString digits;
        switch (stores::readWrittenNumber(text, &digits)) {
        case stores::WrittenNumber::Digits:
            return digits;
        case stores::WrittenNumber::Exponent:
            problems << QStringLiteral("%1 «%2» مكتوب بصيغة الأس التي تُسقط آخر أرقامه؛ اجعل "
                                       "عموده في برنامج الجداول نصاً أو رقماً بلا أس، واكتب "
                                       "الأرقام كاملة")
                            .arg(label, text);
            return text;
        case stores::WrittenNumber::Fraction:
            if (!nameAllowed)
                problems << QStringLiteral("%1 «%2» فيه كسر، وهو عدد صحيح").arg(label, text);
            return nameAllowed ? text.simplified() : text;
        case stores::WrittenNumber::NotANumber:
            break;
        }
        return nameAllowed ? text.simplified() : text;
    };
    s.number = readNumber(cellAt(cells, m_number), QStringLiteral("رقم الطالب"), false);
    // When the sheet has both a full-name column and name parts, the full name is used and the
    // parts are ignored.
    if (m_fullName >= 0) {
        const QStringList words =
            cellAt(cells, m_fullName).simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
        // The first three words fill the first three parts and the rest goes into the fourth: "A B
        // C D E" gives A, B, C and "D E". With two words the third and fourth parts stay empty.
        for (int k = 0; k < 3 && k < words.size(); ++k)
            s.names[k] = words.at(k);
        s.names[3] = words.mid(3).join(QLatin1Char(' '));
    } else {
        for (int k = 0; k < 4; ++k)
            s.names[k] = cellAt(cells, m_names[k]).simplified();
    }
    s.grade = readNumber(cellAt(cells, m_grade), QStringLiteral("الصف"), true);
    s.klass = readNumber(cellAt(cells, m_class), QStringLiteral("الفصل"), true);

    // The dates are Hijri, written as the command line takes them.
    const auto readDate = [&problems, &cells](int column, const QString &label,
                                              details::Date *date) {
        // Without the column the date stays as SheetStudent started it. makePlan takes a year of 0
        // as no date given and keeps the school's.
        if (column < 0)
            return;
        const QString text = cellAt(cells, column);
        switch (details::readStudentDate(text, date)) {
        case details::StudentDate::None:
        case details::StudentDate::Valid:
            return;
        case details::StudentDate::NotADate:
            problems << QStringLiteral("%1 «%2» ليس تاريخاً هجرياً صحيحاً؛ اكتبه مثل 05/03/1447")
                            .arg(label, text.simplified());
            return;
        case details::StudentDate::FarYear:
            problems << QStringLiteral("%1 «%2» ليس تاريخاً هجرياً لطالب اليوم: السنة الهجرية "
                                       "بين %3 و%4")
                            .arg(label, text.simplified())
                            .arg(details::kFirstStudentYear)
                            .arg(details::kLastStudentYear);
            return;
        }
    };
    readDate(m_joined, QStringLiteral("تاريخ الالتحاق"), &s.joined);
    readDate(m_left, QStringLiteral("تاريخ الانتقال"), &s.left);

    // Of the name only the first part is required. The missing fields are put before the row's
    // other problems, in one sentence.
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
        problems.prepend(QStringLiteral("ليس فيه %1").arg(missing.join(QStringLiteral(" ولا "))));

    // What the school's columns cannot keep is refused, never cut.
    const auto tooLong = [&problems](const QString &what, int length, int limit) {
        // Lengths are counted in QString's UTF-16 units, so a character outside the basic plane
        // counts as two.
        if (length > limit)
            problems << QStringLiteral("%1 طوله %2، وأطول ما يُقبل %3")
                            .arg(what, letters(length), letters(limit));
    };
    tooLong(QStringLiteral("رقم الطالب"), int(s.number.size()), m_limits.number);
    const int nameLength = int(joined(s.names).simplified().size());
    tooLong(QStringLiteral("اسم الطالب"), nameLength, m_limits.fullName);
    // The parts are checked only when the whole name fits; a name over the full limit is reported
    // once and not again for each part.
    if (nameLength <= m_limits.fullName) {
        for (int k = 0; k < 4; ++k)
            tooLong(
                QStringLiteral("الجزء %1 من اسم الطالب (الحقل name%1 في ملف المدرسة)").arg(k + 1),
                int(s.names[k].size()), m_limits.names[k]);
    }
    tooLong(QStringLiteral("اسم الصف"), int(s.grade.size()), m_limits.grade);
    tooLong(QStringLiteral("اسم الفصل"), int(s.klass.size()), m_limits.klass);

    if (!problems.isEmpty())
        m_problems.append({rowNumber, problems.join(QStringLiteral("؛ "))});
    // A row with problems is kept too, so that finish can still find its number repeated in
    // another row.
    m_students.append(s);
}

// Call once, after the last row and before problems() is read: it adds the checks that need every
// row. A second call would report the duplicates again.
void SheetParser::finish()
{
    if (!m_haveHeader) {
        // Row 0 stands for a problem that belongs to no row of the sheet.
        m_problems.append({0, QStringLiteral("لم يوجد سطر عناوين فيه رقم الطالب (أو السجل المدني "
                                             "أو رقم الهوية) واسم الطالب والصف والفصل")});
        return;
    }
    // Each repeat is reported against the first row with that number: with the same number in rows
    // 2, 5 and 9, rows 5 and 9 both name row 2.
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
    // Duplicates were added after all the rows' own problems, so the list is put back in row
    // order. The sort is stable: a row's own problem stays before the report that its number is
    // repeated.
    std::stable_sort(m_problems.begin(), m_problems.end(),
                     [](const Problem &a, const Problem &b) { return a.row < b.row; });
}

// Compares the sheet with the school and fills plan, writing nothing to the store. problems may
// already hold the parser's; any entry there refuses the plan. After false the plan can be partly
// filled and is not one to write. The order of the steps matters: students are matched first, then
// new grades get codes, then classes, which need their grade's code, and the lines of plan->made
// come last.
bool makePlan(const QVector<SheetStudent> &students, const SchoolStudents &school,
              const details::Date &today, bool removeMissing, Plan *plan,
              QVector<Problem> *problems)
{
    const QVector<stores::Student> &roster = school.roster;
    const QVector<stores::CodedName> &grades = school.grades;
    const QVector<stores::ClassRow> &classes = school.classes;
    *plan = Plan();
    QHash<QString, int> rosterAt, looseAt;
    // A student is found by his number as the school keeps it, then by its digits when an
    // older import kept it in another form, unless another student has them as they are.
    for (int i = 0; i < roster.size(); ++i) {
        // Every number as kept goes in before the second loop adds the numberKey forms, so an
        // exact match wins over a converted one wherever the two students stand in the roster.
        rosterAt.insert(roster.at(i).number, i);
        looseAt.insert(looseNumber(numberKey(roster.at(i).number)), i);
    }
    for (int i = 0; i < roster.size(); ++i) {
        const QString key = numberKey(roster.at(i).number);
        if (!rosterAt.contains(key))
            rosterAt.insert(key, i);
    }
    for (const SheetStudent &s : students) {
        if (s.number.isEmpty() || rosterAt.contains(s.number))
            continue;
        // A sheet number that matches nobody but differs from a school number by spaces or leading
        // zeros is refused and not added as a new student: 00123 against a kept 123, since
        // looseNumber gives 123 for both.
        const auto it = looseAt.constFind(looseNumber(s.number));
        if (it != looseAt.constEnd()) {
            problems->append({s.row, QStringLiteral("الرقم «%1» يختلف عن رقم الطالب «%2» في "
                                                    "المدرسة بالمسافات أو الأصفار في أوله فقط")
                                         .arg(s.number, roster.at(it.value()).number)});
        }
    }
    // The number problems just added come after the parser's, so the joined list is sorted again
    // by row.
    std::stable_sort(problems->begin(), problems->end(),
                     [](const Problem &a, const Problem &b) { return a.row < b.row; });
    // Nothing is numbered while a problem stands. It also means the list is empty from here on, so
    // later entries come from the date checks.
    if (!problems->isEmpty())
        return false;

    // Grades and classes by name; new ones numbered after the highest.
    QHash<QString, int> gradeCode;
    // Keyed by the code as an integer, so a code kept with leading zeros finds the same grade.
    QHash<int, QString> gradeName;
    QHash<QString, QString> foldedGrades; // folded name -> "code: name" of the school's
    int nextGrade = 1;
    for (const stores::CodedName &g : grades) {
        const int code = g.code.toInt();
        gradeCode.insert(g.name.simplified(), code);
        gradeName.insert(code, g.name);
        foldedGrades.insert(stores::searchKey(g.name),
                            g.code + QStringLiteral(": ") + g.name.simplified());
        // One above the highest code, leaving gaps unfilled: codes 1, 2 and 5 give 6 for the next
        // new grade.
        nextGrade = std::max(nextGrade, code + 1);
    }
    // The line end keeps the two halves of a key apart: grade 1 with name 12 and grade 11 with
    // name 2 would otherwise both be "112". simplified() takes line ends out of the names, so none
    // can occur in the second half.
    QHash<QString, int> classCode;         // "grade\nname" -> mosalsalf
    QHash<QString, QString> className;     // "grade\nnumber" -> name
    QHash<QString, QString> foldedClasses; // "grade\nfolded name" -> "number: name"
    QHash<int, int> nextClass;
    for (const stores::ClassRow &c : classes) {
        const int grade = c.grade.toInt(), number = c.number.toInt();
        classCode.insert(QString::number(grade) + QLatin1Char('\n') + c.name.simplified(), number);
        className.insert(QString::number(grade) + QLatin1Char('\n') + QString::number(number),
                         c.name);
        foldedClasses.insert(QString::number(grade) + QLatin1Char('\n') + stores::searchKey(c.name),
                             QString::number(number) + QStringLiteral(": ") + c.name.simplified());
        // Classes are numbered within their grade. Classes 1 and 3 give 4 for the next one, and a
        // grade without classes starts at 1.
        nextClass[grade] = std::max(nextClass.value(grade, 1), number + 1);
    }
    // Captures the maps by reference because the loop over the students adds new classes to
    // className before it asks for their text. A code without a name is shown as the code itself.
    const auto placeText = [&](const QString &grade, const QString &klass) {
        const int g = grade.toInt();
        return gradeName.value(g, grade) + QStringLiteral(" / ") +
               className.value(QString::number(g) + QLatin1Char('\n') + klass, klass);
    };

    // The new grades are numbered in the school's order, not in the order of the rows.
    QStringList newGradeNames;
    for (const SheetStudent &s : students) {
        if (!gradeCode.contains(s.grade) && !newGradeNames.contains(s.grade))
            newGradeNames << s.grade;
    }
    std::stable_sort(
        newGradeNames.begin(), newGradeNames.end(),
        [](const QString &a, const QString &b) { return gradeOrder(a) < gradeOrder(b); });
    // With 3 as the highest code, a sheet that names a new second grade before a new first grade
    // of the same stage still gives the first grade 4 and the second 5. A new grade travels as a
    // ClassRow whose grade is empty and whose number is the grade's code.
    for (const QString &name : std::as_const(newGradeNames)) {
        const int grade = nextGrade++;
        gradeCode.insert(name, grade);
        gradeName.insert(grade, name);
        plan->changes.newGrades.append({QString(), QString::number(grade), name});
    }
    // Has a key only for classes made in this plan. The lookup further down relies on that to
    // leave students of existing classes out of the lists.
    QHash<QString, QStringList> newClassStudents; // "grade\nnumber" -> "number name"

    // Holds each student's number as the sheet writes it and, once matched, as the school keeps
    // it. The search for missing students below looks up the school's form.
    QSet<QString> inSheet;
    for (const SheetStudent &s : students) {
        inSheet.insert(s.number);
        // Finds a code for every row, as the names the school lacks were given theirs above.
        const int grade = gradeCode.value(s.grade);
        const QString classKey = QString::number(grade) + QLatin1Char('\n') + s.klass;
        int klass = classCode.value(classKey, -1);
        // The first student of an unknown class creates it. Entering it in classCode at once makes
        // the following rows with the same grade and class name share it. Unlike grades, new
        // classes are numbered in the order of the rows.
        if (klass < 0) {
            klass = nextClass.value(grade, 1);
            nextClass[grade] = klass + 1;
            classCode.insert(classKey, klass);
            className.insert(QString::number(grade) + QLatin1Char('\n') + QString::number(klass),
                             s.klass);
            plan->changes.newClasses.append(
                {QString::number(grade), QString::number(klass), s.klass});
            newClassStudents.insert(
                QString::number(grade) + QLatin1Char('\n') + QString::number(klass), {});
        }
        stores::StudentRecord record;
        record.grade = grade;
        record.klass = klass;
        std::copy(s.names, s.names + 4, record.names);
        record.number = s.number;
        const QString name = joined(s.names).simplified();
        const auto newClass = newClassStudents.find(QString::number(grade) + QLatin1Char('\n') +
                                                    QString::number(klass));
        if (newClass != newClassStudents.end())
            newClass->append(s.number + QLatin1Char(' ') + name);
        const auto it = rosterAt.constFind(s.number);
        if (it == rosterAt.constEnd()) {
            plan->changes.added.append(record);
            plan->added << s.number + QLatin1Char(' ') + name;
            continue;
        }
        const stores::Student &old = roster.at(it.value());
        record.number = old.number; // as the school keeps it, with his absences
        // Without this, a student matched through a converted number would count as missing below
        // and, with removeMissing, be marked as left.
        inSheet.insert(old.number);
        // Compared as integers, so the way the school writes a code does not look like a move.
        const bool moved = old.grade.toInt() != grade || old.klass.toInt() != klass;
        // Compared with its inner spaces, so a difference in spacing alone counts as a rename.
        const bool renamed = old.fullName != joined(s.names);
        // From the old to the new as Arabic reads, right to left: the old first, then the
        // arrow that points left to the new.
        if (moved) {
            plan->moved << QStringLiteral("%1 %2: %3 ← %4")
                               .arg(s.number, name, placeText(old.grade, old.klass),
                                    placeText(QString::number(grade), QString::number(klass)));
        }
        if (renamed) {
            plan->renamed
                << QStringLiteral("%1: %2 ← %3").arg(s.number, old.fullName.simplified(), name);
        }
        // One record carries both the new place and the new name, so a student who moved and was
        // renamed is listed once for writing. A student with no difference is not written.
        if (moved || renamed)
            plan->changes.changed.append(record);
    }
    // The dates the sheet gives, each replacing the school's; a date of the row left empty
    // keeps the school's.
    QVector<Problem> dateProblems;
    // A second pass over the sheet, run for new students as well as known ones. Date problems are
    // collected over all rows before refusing, so the user gets them in one go.
    for (const SheetStudent &s : students) {
        if (s.joined.year == 0 && s.left.year == 0)
            continue;
        const auto it = rosterAt.constFind(s.number);
        // A new student has no number in the school yet, so his dates go under the sheet's number,
        // the one his added record carries.
        const QString number = it == rosterAt.constEnd() ? s.number : roster.at(it.value()).number;
        // Starts from the school's enrolment so that a date the row leaves empty survives. The
        // order check then sees the merged pair: a leaving date from the sheet is tested together
        // with the joining date the school already has.
        stores::Enrolment e = school.enrolments.value(number);
        const stores::Enrolment old = e;
        e.number = number;
        QStringList said;
        if (s.joined.year > 0) {
            e.joinedY = s.joined.year;
            e.joinedM = s.joined.month;
            e.joinedD = s.joined.day;
            // A date equal to the school's is not announced; when neither date differs, no
            // enrolment is written for the row.
            if (e.joinedText() != old.joinedText())
                said << QStringLiteral("تاريخ الالتحاق %1").arg(e.joinedText());
        }
        if (s.left.year > 0) {
            e.leftY = s.left.year;
            e.leftM = s.left.month;
            e.leftD = s.left.day;
            if (e.leftText() != old.leftText())
                said << QStringLiteral("تاريخ الانتقال %1").arg(e.leftText());
        }
        QString why;
        // Checked before the test for a difference, so a wrong order is reported even when the
        // sheet repeats the school's own dates.
        if (!stores::checkEnrolmentOrder(e, &why)) {
            dateProblems.append({s.row, why});
            continue;
        }
        if (said.isEmpty())
            continue;
        plan->changes.enrolments.append(e);
        plan->dated << number + QLatin1Char(' ') + joined(s.names).simplified() +
                           QStringLiteral(": ") + said.join(QStringLiteral("، "));
    }
    if (!dateProblems.isEmpty()) {
        *problems += dateProblems;
        return false;
    }

    // A student missing from the sheet is kept, as left today, with his absences; one
    // whose left date is set already is not missing.
    if (removeMissing)
        plan->leftOn = stores::shownDate(today.day, today.month, today.year);
    // plan->missing is filled whether or not removeMissing is set, so the names can be shown
    // either way. The enrolments that mark them as left are added only with removeMissing.
    for (const stores::Student &old : roster) {
        if (inSheet.contains(old.number))
            continue;
        // The joining date already kept stays in the record, because only the leaving fields are
        // replaced below.
        stores::Enrolment e = school.enrolments.value(old.number);
        if (e.hasLeft())
            continue;
        plan->missing << old.number + QLatin1Char(' ') + old.fullName.simplified();
        if (!removeMissing)
            continue;
        e.number = old.number;
        e.leftY = today.year;
        e.leftM = today.month;
        e.leftD = today.day;
        QString why;
        if (!stores::checkEnrolmentOrder(e, &why)) {
            // The student has no row in the sheet, hence row 0. The loop goes on, so every such
            // student is reported before the plan is refused.
            problems->append({0, why});
            continue;
        }
        plan->changes.enrolments.append(e);
    }
    if (!problems->isEmpty())
        return false;

    // What is made, grade by grade: a new grade, then its classes under it; a new class
    // of a grade the school has, with its grade named.
    QSet<QString> newGradeCodes;
    // newGrades is in the order of the new codes, and the classes under each grade keep the order
    // in which the rows first named them.
    for (const stores::ClassRow &g : std::as_const(plan->changes.newGrades)) {
        newGradeCodes.insert(g.number);
        QString line = QStringLiteral("صف جديد %1: %2").arg(g.number, g.name);
        // A grade is new when its exact name is not in the school. A match on the folded name
        // means the two differ only in what searchKey evens out, so the line warns of a likely
        // second spelling; the grade is made all the same.
        const QString like = foldedGrades.value(stores::searchKey(g.name));
        if (!like.isEmpty())
            line += QStringLiteral(" (يشبه اسمه الصف %1 في المدرسة)").arg(like);
        plan->made << line;
        for (const stores::ClassRow &c : std::as_const(plan->changes.newClasses)) {
            if (c.grade != g.number)
                continue;
            plan->made << QStringLiteral("  فصل جديد %1: %2، وطلابه:").arg(c.number, c.name);
            for (const QString &student :
                 newClassStudents.value(c.grade + QLatin1Char('\n') + c.number))
                plan->made << QStringLiteral("    ") + student;
        }
    }
    // New classes of grades the school already has; those of new grades were listed above under
    // their grade.
    QVector<stores::ClassRow> inOldGrades;
    for (const stores::ClassRow &c : std::as_const(plan->changes.newClasses)) {
        if (!newGradeCodes.contains(c.grade))
            inOldGrades << c;
    }
    // Sorted by the grade as a number, so grade 10 comes after grade 9. Being stable, the sort
    // keeps the classes of one grade in the order they were made.
    std::stable_sort(inOldGrades.begin(), inOldGrades.end(),
                     [](const stores::ClassRow &a, const stores::ClassRow &b) {
                         return a.grade.toInt() < b.grade.toInt();
                     });
    for (const stores::ClassRow &c : std::as_const(inOldGrades)) {
        QString line = QStringLiteral("فصل جديد %1: %2 في الصف %3: %4")
                           .arg(c.number, c.name, c.grade, gradeName.value(c.grade.toInt()));
        const QString like =
            foldedClasses.value(c.grade + QLatin1Char('\n') + stores::searchKey(c.name));
        if (!like.isEmpty())
            line += QStringLiteral(" (يشبه اسمه الفصل %1 في الصف)").arg(like);
        plan->made << line + QStringLiteral("، وطلابه:");
        for (const QString &student :
             newClassStudents.value(c.grade + QLatin1Char('\n') + c.number))
            plan->made << QStringLiteral("  ") + student;
    }
    return true;
}

// True means that the file and the store could be read, not that the plan can be written: the
// caller must look at problems as well. False comes with error, for a failure to read.
bool planSheet(SchoolStore &store, const QString &file, const QString &sheet, bool removeMissing,
               Plan *plan, QVector<Problem> *problems, QString *error)
{
    TextLimits limits;
    if (!readTextLimits(store, &limits, error)) {
        *error = QStringLiteral("تعذر قراءة أعمدة الطلاب من %1: %2")
                     .arg(store.address().shownName(), *error);
        return false;
    }
    // The limits must be known first, since the parser checks lengths as each row arrives.
    SheetParser parser(limits);
    if (!studentimport::readRows(
            file, sheet,
            [&parser](int row, const QStringList &cells) { parser.addRow(row, cells); }, error))
        return false;
    // Must come before problems() is copied, or a missing header row and repeated numbers would go
    // unreported.
    parser.finish();
    *problems = parser.problems();

    SchoolStudents school;
    stores::RollScope everyone;
    // The whole roster is needed: a student left out of it would look new in makePlan.
    everyone.wholeSchool = true;
    QString why;
    // The reads stop at the first that fails, so why holds that one's reason.
    if (!store.readRoster(everyone, &school.roster, &why) ||
        !store.readGrades(&school.grades, &why) || !store.readAllClasses(&school.classes, &why) ||
        !store.readEnrolments(&school.enrolments, &why)) {
        *error =
            QStringLiteral("تعذر قراءة الطلاب من %1: %2").arg(store.address().shownName(), why);
        return false;
    }
    *plan = Plan();
    // The result is not needed here, because each refusal of makePlan leaves its reason in
    // problems. It runs even when the parser found problems, so that near-matching numbers are
    // reported along with them.
    makePlan(parser.students(), school, details::today(), removeMissing, plan, problems);
    return true;
}

// Takes a plan that planSheet returned with an empty list of problems, as a refused plan may hold
// part of the changes. error is set only when the write was not saved.
bool writePlan(SchoolStore &store, const Plan &plan, QString *error)
{
    const writing::Result result =
        writing::write(store, QStringLiteral("تعذر كتابة الطلاب في %1، ولم يتغير شيء"),
                       [&plan](SchoolStore &school, QString *words) {
                           // The plan's text lines are for showing; the store is given only
                           // changes.
                           return school.applyStudentChanges(plan.changes, words);
                       });
    if (!result.saved())
        *error = result.message;
    return result.saved();
}

namespace {

// The lines of the grades and classes, each class with its grade's name (of grades, the
// school's grades read before anything was removed).
QStringList placeLines(const QVector<stores::ClassRow> &emptyGrades,
                       const QVector<stores::ClassRow> &emptyClasses,
                       const QVector<stores::CodedName> &grades)
{
    // Keyed by integer so that a class finds its grade's name however the code is written. An
    // unknown code leaves the name empty in the line.
    QHash<int, QString> names;
    for (const stores::CodedName &g : grades)
        names.insert(g.code.toInt(), g.name.simplified());
    QStringList lines;
    for (const stores::ClassRow &g : emptyGrades)
        lines << QStringLiteral("الصف %1: %2").arg(g.number, g.name.simplified());
    for (const stores::ClassRow &c : emptyClasses)
        lines << QStringLiteral("الفصل %1: %2 في الصف %3: %4")
                     .arg(c.number, c.name.simplified(), c.grade, names.value(c.grade.toInt()));
    return lines;
}

} // namespace

// The five forms go by position as Arabic counts: one, two, the plural for 3 to 10, the accusative
// singular for 11 to 99, and the plain singular after hundreds.
stores::ArabicNoun gradeNoun()
{
    return {QStringLiteral("صف واحد"), QStringLiteral("صفان"), QStringLiteral("صفوف"),
            QStringLiteral("صفاً"), QStringLiteral("صف")};
}

stores::ArabicNoun classNoun()
{
    return {QStringLiteral("فصل واحد"), QStringLiteral("فصلان"), QStringLiteral("فصول"),
            QStringLiteral("فصلاً"), QStringLiteral("فصل")};
}

// Only reads. The result can be shown to the user and then passed to removeEmptyPlaces as asked.
// lines is filled only when both reads succeed.
bool findEmptyPlaces(SchoolStore &store, EmptyPlaces *places, QString *error)
{
    *places = EmptyPlaces();
    QVector<stores::CodedName> grades;
    QString why;
    if (!store.readGrades(&grades, &why) ||
        !store.readEmptyPlaces(&places->grades, &places->classes, &why)) {
        *error = QStringLiteral("تعذر قراءة الصفوف والفصول من %1: %2")
                     .arg(store.address().shownName(), why);
        return false;
    }
    places->lines = placeLines(places->grades, places->classes, grades);
    return true;
}

// With asked null, the store's removeEmptyPlaces chooses what to remove; otherwise the lists in
// asked are handed to deleteEmptyPlaces. asked must not be the same object as removed, which is
// cleared first.
writing::Result removeEmptyPlaces(SchoolStore &store, EmptyPlaces *removed,
                                  const EmptyPlaces *asked)
{
    *removed = EmptyPlaces();
    // The lists are copied because the store takes them by pointer, while asked is const and stays
    // as the caller gave it.
    if (asked) {
        removed->grades = asked->grades;
        removed->classes = asked->classes;
    }
    QVector<stores::CodedName> grades;
    const writing::Result result = writing::write(
        store, QStringLiteral("تعذر حذف الصفوف والفصول التي بلا طلاب من %1، ولم يُحذف شيء"),
        [&](SchoolStore &school, QString *words) {
            // Read inside the write and before the deletion, so the names of grades about to go
            // are still there for the lines of their classes.
            if (!school.readGrades(&grades, words))
                return false;
            return asked ? school.deleteEmptyPlaces(&removed->grades, &removed->classes, words)
                         : school.removeEmptyPlaces(&removed->grades, &removed->classes, words);
        });
    // When nothing was saved the lists are emptied, including those copied from asked, so removed
    // does not name places that are still in the school.
    if (result.saved())
        removed->lines = placeLines(removed->grades, removed->classes, grades);
    else
        *removed = EmptyPlaces();
    return result;
}

} // namespace core::studentimport
