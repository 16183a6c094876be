#pragma once

#include "core/details/hijricalendar.h"
#include "core/stores/numbers.h"
#include "core/stores/schoolstore.h"
#include "core/writing/schoolwrite.h"

#include <QString>
#include <QStringList>
#include <QVector>

namespace core {

// Students, grades and classes from a sheet of the student list (the ministry's export):
// the columns found by their header texts, every row checked before anything is
// written, and the changes to the school store worked out.
namespace studentimport {

// A problem of the sheet, with the sheet row it is on (0 for the sheet as a whole).
struct Problem
{
    int row = 0;
    QString text;
};

struct SheetStudent
{
    int row = 0;
    QString number;
    QString names[4];
    QString grade;
    QString klass;
    // The dates of the optional columns "تاريخ الالتحاق" and "تاريخ الانتقال" (Hijri);
    // year 0 where the sheet has no such column or the cell is empty.
    details::Date joined;
    details::Date left;
};

// The most characters the school's columns keep: the length declared with each column's
// type ("TEXT(50)", "VARCHAR(100)"), else 255, the most an Access text field held; and
// 200 for a whole name, since no name is longer (a longer cell is a paragraph pasted
// into it, or columns run together), and the lists and pages show it on one line.
struct TextLimits
{
    int number = 255;                    // numberh
    int names[4] = {255, 255, 255, 255}; // name1..name4
    int grade = 255;                     // safname
    int klass = 255;                     // faslname
    int fullName = 200;
};

// The limits of the school's st_student, st_sofoof and st_fosool.
bool readTextLimits(SchoolStore &store, TextLimits *limits, QString *error);

// Reads the rows of a sheet in order: the first row that has a number, a name, a grade
// and a class header is the header row (rows above it are titles), every later row a
// student. Headers: the number "رقم الطالب", "السجل المدني", "رقم الهوية" or numberh;
// the name "اسم الطالب" (one cell: three words, then the rest) or name1..name4; the
// grade "الصف"; the class "الفصل"; optionally the dates the student joined and left,
// "تاريخ الالتحاق" and "تاريخ الانتقال" (details::readStudentDate). Other columns are
// ignored.
// A number, and a grade or class that is a number, is read as schools write it
// (stores::readWrittenNumber: "1100200123.0", Arabic digits, spaces, a leading
// apostrophe); a grade or class that is no number keeps its name.
class SheetParser
{
public:
    explicit SheetParser(const TextLimits &limits = TextLimits()) : m_limits(limits) {}
    void addRow(int rowNumber, const QStringList &cells);
    // After the last row: the students read, and the problems of the sheet (a missing
    // number, name, grade or class, a number in exponent form or with a fraction, a
    // control character, a text longer than its column keeps, the same number twice,
    // no header row).
    void finish();
    const QVector<SheetStudent> &students() const { return m_students; }
    const QVector<Problem> &problems() const { return m_problems; }

private:
    bool findHeader(const QStringList &cells);

    TextLimits m_limits;
    bool m_haveHeader = false;
    int m_number = -1, m_fullName = -1, m_grade = -1, m_class = -1;
    int m_joined = -1, m_left = -1;
    int m_names[4] = {-1, -1, -1, -1};
    QVector<SheetStudent> m_students;
    QVector<Problem> m_problems;
};

// The number without spaces and leading zeros: two numbers that are equal so are
// probably one student typed twice.
QString looseNumber(const QString &number);

// What the sheet changes in the school, for the preview and for writing.
struct Plan
{
    stores::StudentChanges changes;
    QStringList added;   // "number name"
    QStringList moved;   // "number name: old class -> new class"
    QStringList renamed; // "number: old name -> new name"
    QStringList missing; // "number name": in the school, not in the sheet, not left
    // "number name: تاريخ الالتحاق 05/03/1447": a joined or left date the sheet sets.
    QStringList dated;
    // With removeMissing, the day the students missing from the sheet are kept as left
    // on ("DD/MM/YYYY"); empty otherwise.
    QString leftOn;
    // Each new grade and class by its number and name, the students that would go to
    // each new class under it, one item a line, indented by two spaces a level; a name
    // that differs from one the school has only in its hamzas, its taa marbuta or the
    // like is said to be like it ("الاول المتوسط" beside "الأول المتوسط").
    QStringList made;
};

// The place of a grade's name in the school's order: its stage (ابتدائي, then متوسط,
// then ثانوي; none before them) and its rank within it (الأول to السادس, or the digit).
// A name without a rank sorts after every name with one. Two names compare as their
// (hasRank ? 0 : 1, stage, rank).
struct GradeOrder
{
    bool hasRank = false;
    int stage = -1;
    int rank = 0;
    bool operator<(const GradeOrder &other) const;
};
GradeOrder gradeOrder(const QString &name);

// The changes that bring the school's students to those of the sheet. Grades and
// classes are found by name; new grades get the next numbers (alsaf) in the school's
// order (gradeOrder), whatever the order of the rows, and a new class the next number
// (mosalsalf) within its grade; the grades the school has keep theirs. A school's number that an
// older import kept in another form
// ("1100200123.0", Arabic digits) is the sheet's number of the same digits: the student
// keeps the number he has, and his absences with it. Students missing from the sheet
// are kept as left on today (a student whose left date is set already is not missing),
// only with removeMissing. A joined or left date the sheet gives replaces the school's;
// an empty cell keeps it. A sheet number that differs from a school number
// only by spaces or leading zeros is a problem: it is added to problems, and false is
// returned when problems (which may hold the sheet's own) is not empty.
struct SchoolStudents
{
    QVector<stores::Student> roster;
    QVector<stores::CodedName> grades;
    QVector<stores::ClassRow> classes;
    QHash<QString, stores::Enrolment> enrolments;
};
bool makePlan(const QVector<SheetStudent> &students, const SchoolStudents &school,
              const details::Date &today, bool removeMissing, Plan *plan,
              QVector<Problem> *problems);

// The plan of a sheet (file, and the sheet's name in a workbook; empty: the first) for the
// school of store: the sheet's rows read and checked, the school's students, grades and
// classes read, and the changes worked out. The school's numbers are compared even when
// the sheet has problems of its own, so that one reading lists them all. False, with the
// reason in error, when the sheet or the school cannot be read; true otherwise, and the
// plan may be written only when problems is empty.
bool planSheet(SchoolStore &store, const QString &file, const QString &sheet, bool removeMissing,
               Plan *plan, QVector<Problem> *problems, QString *error);

// Writes a plan's changes into a school opened for writing, as one write (the day's check
// and backup first, then the changes in one transaction). On failure nothing of the plan
// is written.
bool writePlan(SchoolStore &store, const Plan &plan, QString *error);

// The grades and classes of a school that have no students, and so no absences (an
// import that moved or removed every student of a class leaves it behind; a grade made
// under a misspelt name is left empty once the sheet is mended).
struct EmptyPlaces
{
    QVector<stores::ClassRow> grades;  // name and number
    QVector<stores::ClassRow> classes; // grade, number and name
    QStringList lines; // "الصف 3: الثالث", "الفصل 2: ب في الصف 1: الأول"
    bool isEmpty() const { return grades.isEmpty() && classes.isEmpty(); }
};

// The nouns that count grades and classes ("صف واحد", "3 فصول").
stores::ArabicNoun gradeNoun();
stores::ArabicNoun classNoun();

// The grades and classes of the school that have no students.
bool findEmptyPlaces(SchoolStore &store, EmptyPlaces *places, QString *error);

// Removes the grades and classes that have no students as one write (the day's check and
// backup first, then one transaction that finds them again and deletes each only while it
// is still empty); removed gets those removed. A grade or class with a student is never
// removed, nor any absence. With asked (the places a question named), only those are
// removed, each still only while it is empty.
writing::Result removeEmptyPlaces(SchoolStore &store, EmptyPlaces *removed,
                                  const EmptyPlaces *asked = nullptr);

} // namespace studentimport

} // namespace core
