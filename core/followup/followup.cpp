/*
 * Counts each student's absences from stored rows, finds the follow-up step they reach and tells
 * which letters are still to be sent. build reads everything from the store, countLinesWith makes
 * one line per student with rows, and placeSteps then fills in the step fields. List::pending,
 * stepText and lettersDue read those fields as indexes into the same list's steps, so they come
 * after placeSteps and the steps must not change in between. countPending reaches its number
 * through a store aggregate when it can and through build otherwise. A DateCache is shared within
 * one run so that the calendar is asked little.
 */
#include "core/followup/followup.h"

#include "core/details/hijricalendar.h"
#include "core/stores/numbers.h"

#include <QHash>

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace core::followup {

namespace {

// The day count of a stored date, or false when it is no real date. The calendar is
// asked once a month (its first day and its length), not once a date: a date is its
// month's first day and the days after it.
class DateCache
{
public:
    bool dayCount(double year, double month, double day, long *out)
    {
        // The range checks come before the casts because converting a NaN or a huge double to long
        // is undefined. Fractions are refused, not rounded, so day 3.5 is no real date.
        if (!std::isfinite(year) || !std::isfinite(month) || !std::isfinite(day) ||
            year != std::floor(year) || month != std::floor(month) || day != std::floor(day) ||
            year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > 30)
            return false;
        // The month takes the last two digits, so month 1 of 1447 is 144701 and two months cannot
        // share a key.
        const long key = long(year) * 100 + long(month);
        auto found = m_months.find(key);
        if (found == m_months.end())
            found = m_months.emplace(key, monthOf(long(year), long(month))).first;
        const Month &m = found->second;
        long count = 0;
        if (m.length > 0) {
            if (long(day) > m.length)
                return false;
            // Day 1 is the month's first day itself, hence the minus one: with first at 1000, day
            // 5 gives 1004.
            count = m.first + long(day) - 1;
        } else if (m.length < 0) {
            // A month the calendar does not end on day 29 or 30: each date is asked.
            if (!details::dayCountFromText(dateParts(long(year), long(month), long(day)), &count))
                return false;
        } else {
            return false;
        }
        *out = count;
        return true;
    }

private:
    struct Month
    {
        long first = 0;
        int length = 0; // 0: no day of it is a real date; -1: ask each date
    };
    static QString dateParts(long year, long month, long day)
    {
        return QStringLiteral("%1/%2/%3").arg(day).arg(month).arg(year);
    }
    // Asks for days 1, 30 and 29 to learn the month's length. The day counts must also lie 29 or
    // 28 after the first, which shows that the days run without a gap and makes the addition in
    // dayCount valid. If day 1 is refused, the length stays 0 and the whole month is rejected.
    static Month monthOf(long year, long month)
    {
        Month m;
        long last = 0;
        if (!details::dayCountFromText(dateParts(year, month, 1), &m.first))
            return m;
        if (details::dayCountFromText(dateParts(year, month, 30), &last) && last == m.first + 29)
            m.length = 30;
        else if (details::dayCountFromText(dateParts(year, month, 29), &last) &&
                 last == m.first + 28 &&
                 !details::dayCountFromText(dateParts(year, month, 30), &last))
            m.length = 29;
        else
            m.length = -1;
        return m;
    }
    std::unordered_map<long, Month> m_months;
};

// A part that is not finite becomes empty text, which leaves a gap between the slashes.
QString partText(double v)
{
    return std::isfinite(v) ? stores::numberToText(v) : QString();
}

// The term of a day whose rows name terms: the lowest named, whatever the rows' order.
int dayTerm(int kept, int row)
{
    return kept == 0 || (row != 0 && row < kept) ? row : kept;
}

// The span of the calendar's school year as the three numbers of its first and last day.
stores::MarkSpan spanOf(const SchoolDays &days, DateCache &dates)
{
    const details::Date first = details::dateOf(days.firstDay());
    const details::Date last = details::dateOf(days.lastDay());
    stores::MarkSpan span;
    span.from = {double(first.day), double(first.month), double(first.year)};
    span.to = {double(last.day), double(last.month), double(last.year)};
    // The callback holds the cache by reference, so the span must not be used after that DateCache
    // is gone. It applies the same test of a real date as the count does.
    span.realDate = [&dates](double year, double month, double day) {
        long count = 0;
        return dates.dayCount(year, month, day, &count);
    };
    return span;
}

} // namespace

namespace {

// A mark's student field is a position in this roster, so both must come from the same read. Marks
// outside the roster, of another term or of another school year are dropped first; a student left
// with none gets no line.
QVector<Line> countLinesWith(DateCache &dates, const QVector<stores::Student> &roster,
                             const QVector<stores::AbsenceMark> &marks, const SchoolDays &days,
                             int term, long date)
{
    // The rows of each student, grouped by his position in the roster.
    struct Mark
    {
        long dayCount; // 0: no real date
        int index;     // into marks
    };
    // One array of all rows, each student's together (a counting sort by position):
    // no allocation per student.
    std::vector<Mark> all(size_t(marks.size()));
    // Counts go one place to the right, and the extra element lets the last student's end be read
    // like the others.
    std::vector<int> start(size_t(roster.size()) + 1, 0);
    // -1 marks a row left out, 0 a row kept without a real date, and a positive value a dated row.
    std::vector<long> dayCounts(size_t(marks.size()), -1);
    for (int i = 0; i < marks.size(); ++i) {
        const stores::AbsenceMark &m = marks.at(i);
        if (m.student < 0 || m.student >= roster.size() || (term != 0 && m.term != term))
            continue;
        long dc = 0;
        if (!dates.dayCount(m.year, m.month, m.day, &dc))
            dc = 0;
        // The school's file keeps the rows of earlier years: the steps and the runs are
        // those of the calendar's school year.
        if (dc > 0 && !days.inSchoolYear(dc))
            continue;
        dayCounts[size_t(i)] = dc;
        ++start[size_t(m.student) + 1];
    }
    // Running totals turn counts into offsets: three students with 2, 0 and 3 rows go from 0, 2,
    // 0, 3 to 0, 2, 2, 5, so the third owns places 2 to 4.
    for (size_t p = 1; p < start.size(); ++p)
        start[p] += start[p - 1];
    // A copy serves as the write positions, since start must stay intact to cut out each student's
    // rows below.
    std::vector<int> fill(start.begin(), start.end() - 1);
    for (int i = 0; i < marks.size(); ++i) {
        if (dayCounts[size_t(i)] >= 0)
            all[size_t(fill[size_t(marks.at(i).student)]++)] = {dayCounts[size_t(i)], i};
    }
    const long lastSchoolDay = days.lastOnOrBefore(date);

    QVector<Line> lines;
    for (int p = 0; p < roster.size(); ++p) {
        const auto first = all.begin() + start[size_t(p)];
        const auto last = all.begin() + start[size_t(p) + 1];
        if (first == last)
            continue;
        // Sorting puts undated rows first and rows of one date side by side; the merge below
        // compares with the last day only and would count a date twice without this order.
        std::stable_sort(first, last,
                         [](const Mark &a, const Mark &b) { return a.dayCount < b.dayCount; });
        Line line;
        line.student = roster.at(p);
        QHash<QString, int> undatedSeen; // a stored date that is no real one, counted once
        line.days.reserve(int(last - first));
        for (auto r = first; r != last; ++r) {
            const stores::AbsenceMark &m = marks.at(r->index);
            if (r->dayCount == 0) {
                const QString text = partText(m.day) + QLatin1Char('/') + partText(m.month) +
                                     QLatin1Char('/') + partText(m.year);
                const bool whole =
                    std::isfinite(m.day) && std::isfinite(m.month) && std::isfinite(m.year);
                const auto seen = undatedSeen.constFind(text);
                // Only a date with all three parts can be recognised as a repeat. Rows with a
                // missing part cannot be told apart, so each counts as its own absence.
                if (whole && seen != undatedSeen.constEnd()) {
                    const int u = seen.value();
                    line.undatedExcused[u] = line.undatedExcused.at(u) || m.excused;
                    line.undatedTerms[u] = dayTerm(line.undatedTerms.at(u), m.term);
                    continue;
                }
                // The size is taken before the append, so it is the index of the new entry in
                // undated, undatedTerms and undatedExcused, which must grow together.
                undatedSeen.insert(text, line.undated.size());
                line.undated.append(whole ? text : QStringLiteral("بلا تاريخ"));
                line.undatedTerms.append(m.term);
                line.undatedExcused.append(m.excused);
                continue;
            }
            // Several rows of one date make one day: an unexcused row of term 2 and an excused one
            // of term 1 become a single excused day of term 1.
            if (!line.days.isEmpty() && line.days.last().dayCount == r->dayCount) {
                Day &d = line.days.last();
                d.excused = d.excused || m.excused;
                d.term = dayTerm(d.term, m.term);
                continue;
            }
            line.days.append({r->dayCount, m.excused, m.term});
        }
        const auto count = [&](bool excused, int t) {
            if (excused)
                line.withExcuse++;
            else
                line.withoutExcuse++;
            // A day without a named term is in withoutExcuse but in neither term's count, so the
            // two terms can add up to less than the total and such a day moves no step.
            if (!excused && (t == 1 || t == 2))
                line.termWithout[t - 1]++;
        };
        for (const Day &d : std::as_const(line.days))
            count(d.excused, d.term);
        for (int u = 0; u < line.undated.size(); ++u)
            count(line.undatedExcused.at(u), line.undatedTerms.at(u));
        line.daysAbsent = line.withExcuse + line.withoutExcuse;

        // Runs: two school days absent are consecutive when no school day lies between
        // them; the rows of other days stay out of every run.
        std::vector<long> schoolDays;
        schoolDays.reserve(size_t(line.days.size()));
        for (const Day &d : std::as_const(line.days)) {
            if (days.isSchoolDay(d.dayCount))
                schoolDays.push_back(d.dayCount);
        }
        const auto joined = [&](size_t j) {
            return days.between(schoolDays[j - 1], schoolDays[j]) == 0;
        };
        int run = 0;
        for (size_t i = 0; i < schoolDays.size(); ++i) {
            // If the gaps between four absent school days hold 0, 0 and 1 school days, the runs
            // are 1, 2, 3, 1 and the longest is 3.
            run = i > 0 && joined(i) ? run + 1 : 1;
            line.longestRun = std::max(line.longestRun, run);
        }
        if (!line.days.isEmpty())
            line.lastDay = line.days.last().dayCount;
        // The current run holds the last school day on or before the date.
        const auto holds = std::find(schoolDays.cbegin(), schoolDays.cend(), lastSchoolDay);
        // If the student was present on the last school day, the search fails and currentRun stays
        // 0, however long an earlier run was. Otherwise the run is walked backwards from that day,
        // so later absences do not lengthen it.
        if (lastSchoolDay > 0 && holds != schoolDays.cend()) {
            const size_t i = size_t(holds - schoolDays.cbegin());
            int current = 1;
            for (size_t j = i; j > 0 && joined(j); --j)
                ++current;
            line.currentRun = current;
        }
        lines.append(line);
    }
    return lines;
}

} // namespace

// Starts with an empty cache on each call; build passes its own instead, so months already looked
// up for the store's span are reused.
QVector<Line> countLines(const QVector<stores::Student> &roster,
                         const QVector<stores::AbsenceMark> &marks, const SchoolDays &days,
                         int term, long date)
{
    DateCache dates;
    return countLinesWith(dates, roster, marks, days, term, date);
}

QString List::issuedOn(const QString &number, const QString &step, int t) const
{
    QString on;
    for (const stores::LetterIssued &l : letters) {
        if (l.number == number && l.step == step && l.term == t)
            on = l.issuedOn; // the latest, letters being oldest first
    }
    return on;
}

// Counts lines, not letters: a student who reached steps in both terms adds one at most, judged by
// the step and term that placeSteps chose.
int List::pending() const
{
    int n = 0;
    for (const Line &line : lines) {
        if (line.step >= 0 && !steps.at(line.step).letter.isEmpty() && line.issuedOn.isEmpty())
            ++n;
    }
    return n;
}

// Needs termWithout, the steps and the letters in place. Each result is reset first, so it can be
// run again after any of them changes.
void placeSteps(List *list)
{
    for (Line &line : list->lines) {
        line.step = -1;
        line.stepTerm = 0;
        line.issuedOn.clear();
        for (int t = 0; t < 2; ++t) {
            line.termStep[t] = -1;
            for (int s = 0; s < list->steps.size(); ++s) {
                // The last step that passes wins, which is the highest only while steps are
                // sorted: with steps at 3, 5 and 10 days, 6 days gives index 1.
                if (line.termWithout[t] >= list->steps.at(s).days)
                    line.termStep[t] = s; // steps are fewest days first
            }
            // On a tie the later term wins: steps 1 and 1 give term 2, while 2 and 1 give term 1.
            // The test against 0 keeps stepTerm at 0 when no step was reached, since -1 would pass
            // the first comparison.
            if ((list->term == 0 || list->term == t + 1) && line.termStep[t] >= line.step &&
                line.termStep[t] >= 0) {
                line.step = line.termStep[t];
                line.stepTerm = t + 1;
            }
        }
        if (line.step >= 0)
            line.issuedOn =
                list->issuedOn(line.student.number, list->steps.at(line.step).name, line.stepTerm);
    }
}

// Works on a local result and assigns it at the end, so a failed read leaves the caller's list as
// it was.
bool build(SchoolStore &store, const Request &request, List *list, QString *error)
{
    List result;
    result.term = request.term;
    if (request.date > 0) {
        result.date = request.date;
    } else {
        const details::Date t = details::today();
        if (!details::dayCountFromParts(t.year, t.month, t.day, &result.date)) {
            *error = QStringLiteral("تعذّر حساب تاريخ اليوم");
            return false;
        }
    }
    QVector<stores::Student> roster;
    QVector<stores::AbsenceMark> marks;
    QVector<stores::CodedName> grades;
    QVector<stores::ClassRow> classes;
    SchoolDays days;
    DateCache dates;
    // The roster comes first because marks refer to positions in it, and the school days because
    // they decide which marks are read.
    if (!store.readRoster(request.scope, &roster, error) ||
        !details::readSchoolDays(store, &days, error))
        return false;
    // With a calendar only its school year counts: its rows are read through the date
    // index, with the rows that have no real date; without one, every row.
    if (days.hasCalendar() ? !store.absenceMarksIn(roster, spanOf(days, dates), &marks, error)
                           : !store.absenceMarks(roster, &marks, error))
        return false;
    if (!store.readGrades(&grades, error) || !store.readAllClasses(&classes, error) ||
        !store.readSteps(&result.steps, error) || !store.readLettersIssued(&result.letters, error))
        return false;
    // The span of the calendar and of the date asked, counted once for every student.
    long first = result.date, last = result.date;
    // The date asked may lie outside the school year, so the span is stretched to take in both.
    if (days.hasCalendar()) {
        first = std::min(first, days.firstDay() - 60);
        last = std::max(last, days.lastDay() + 60);
    }
    days.prepare(first - 400, last + 400);
    result.lines = countLinesWith(dates, roster, marks, days, request.term, result.date);
    QHash<QString, QString> gradeNames;
    for (const stores::CodedName &g : std::as_const(grades))
        gradeNames.insert(g.code, g.name);
    QHash<QString, QString> classNames;
    // The slash keeps grade and class apart: grade 1 class 12 is "1/12" and grade 11 class 2 is
    // "11/2". A code without a name is shown as the code itself.
    for (const stores::ClassRow &c : std::as_const(classes))
        classNames.insert(c.grade + QLatin1Char('/') + c.number, c.name);
    for (Line &line : result.lines) {
        line.gradeName = gradeNames.value(line.student.grade, line.student.grade);
        line.className = classNames.value(
            line.student.grade + QLatin1Char('/') + line.student.klass, line.student.klass);
    }
    placeSteps(&result);
    *list = result;
    return true;
}

bool countPending(SchoolStore &store, int *pending, QString *error)
{
    SchoolDays days;
    if (!details::readSchoolDays(store, &days, error))
        return false;
    // The slow way, through the full list for both terms up to today. It sets pending only on
    // success.
    const auto fromList = [&] {
        List list;
        if (!build(store, Request{{true, false, {}, {}}, 0, 0}, &list, error))
            return false;
        *pending = list.pending();
        return true;
    };
    if (!days.hasCalendar())
        return fromList(); // every row counts: no span to count over
    DateCache dates;
    QVector<stores::TermDays> counts;
    bool counted = false;
    if (!store.daysWithoutExcuse(spanOf(days, dates), &counts, &counted, error))
        return false;
    // The store can succeed and still report that it did not count; that is no error, and the full
    // list is made instead.
    if (!counted)
        return fromList();
    // Filled just enough for placeSteps and pending: student numbers, days per term, steps and
    // letters. Its term stays 0, so both terms are considered.
    List list;
    QSet<QString> students;
    if (!store.readStudentNumbers(&students, error) || !store.readSteps(&list.steps, error) ||
        !store.readLettersIssued(&list.letters, error))
        return false;
    // Each student of the school with days counted: one line, with his days of each term.
    QHash<QString, int> lineOf;
    for (const stores::TermDays &c : std::as_const(counts)) {
        // The term becomes an array index below, so values other than 1 and 2 must be stopped
        // here.
        if (!students.contains(c.number) || c.term < 1 || c.term > 2)
            continue;
        // Puts back the index already known, or -1 for a number met for the first time, which then
        // gets a line. Counts of 3 days in term 1 and 5 in term 2 thus land on one line.
        const auto found = lineOf.insert(c.number, lineOf.value(c.number, -1));
        if (found.value() < 0) {
            found.value() = int(list.lines.size());
            Line line;
            line.student.number = c.number;
            list.lines.append(line);
        }
        list.lines[found.value()].termWithout[c.term - 1] += c.days;
    }
    placeSteps(&list);
    *pending = list.pending();
    return true;
}

QString dateText(long dayCount)
{
    // Lists and letters name the same few hundred dates again and again: each is made
    // once (per thread; the count runs in one of its own).
    thread_local std::unordered_map<long, QString> texts;
    const auto found = texts.find(dayCount);
    if (found != texts.end())
        return found->second;
    const QString text = details::shownHijri(dayCount);
    // Past this size texts are still made but no longer kept, which bounds the memory each thread
    // holds.
    if (texts.size() < 100000)
        texts.emplace(dayCount, text);
    return text;
}

QString weekdayName(long dayCount)
{
    static const QStringList names = {QStringLiteral("الأحد"),    QStringLiteral("الاثنين"),
                                      QStringLiteral("الثلاثاء"), QStringLiteral("الأربعاء"),
                                      QStringLiteral("الخميس"),   QStringLiteral("الجمعة"),
                                      QStringLiteral("السبت")};
    // The weekday counts from Sunday as 1, so Sunday reads index 0; value returns an empty text
    // for an index outside the list, where at would fail.
    return names.value(details::weekday(dayCount) - 1);
}

// A repeated full date is named once, but the text for a missing date appears once for each such
// row.
QString note(const Line &line)
{
    if (line.undated.isEmpty())
        return QString();
    return QStringLiteral("غياب بلا تاريخ صحيح: ") + line.undated.join(QStringLiteral("، "));
}

QString stepText(const List &list, const Line &line)
{
    if (line.step < 0)
        return QString();
    QString text = list.steps.at(line.step).name;
    if (!line.issuedOn.isEmpty())
        text += QStringLiteral(" (صدر الخطاب في %1)").arg(line.issuedOn);
    return text;
}

bool lettersDue(const List &list, const QString &stepName, bool again, QVector<LetterDue> *due,
                QString *error)
{
    // Cleared before the name is checked, so a failed call leaves no letters from an earlier one.
    due->clear();
    int named = -1;
    if (!stepName.trimmed().isEmpty()) {
        for (int s = 0; s < list.steps.size() && named < 0; ++s) {
            if (list.steps.at(s).name == stepName.trimmed())
                named = s;
        }
        if (named < 0) {
            QStringList names;
            for (const stores::FollowUpStep &s : list.steps)
                names.append(s.name);
            *error =
                QStringLiteral("لا توجد مرحلة باسم «%1»؛ مراحل المدرسة: %2")
                    .arg(stepName.trimmed(), names.isEmpty() ? QStringLiteral("لا شيء")
                                                             : names.join(QStringLiteral("، ")));
            return false;
        }
    }
    for (int i = 0; i < list.lines.size(); ++i) {
        const Line &line = list.lines.at(i);
        // Terms are judged separately by termStep, so one student can be due two letters, unlike
        // in List::pending.
        for (int t = 1; t <= 2; ++t) {
            if (list.term != 0 && list.term != t)
                continue;
            const int reached = line.termStep[t - 1];
            // With step 1 named, a student who reached step 2 is still due letter 1, and one at
            // step 0 is not. Without a name he is due letter 2.
            if (reached < 0 || (named >= 0 && reached < named))
                continue;
            const int step = named >= 0 ? named : reached;
            const stores::FollowUpStep &s = list.steps.at(step);
            // A step without a letter text yields nothing; no lower step is tried in its place.
            if (s.letter.isEmpty())
                continue;
            const bool issued = !list.issuedOn(line.student.number, s.name, t).isEmpty();
            if (issued && !again)
                continue;
            // An issued letter gets this far only when again is set, so the last field marks
            // exactly the second copies.
            due->append({i, step, t, issued});
        }
    }
    return true;
}

} // namespace core::followup
