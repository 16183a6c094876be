/*
 * Generates sample schools and writes them as SQLite files. An installation is a settings file
 * plus one school file or one for each listed school. Each school is built from a seeded random
 * generator and today's date: grades, classes, students and weeks are collected in memory, while
 * absences go one by one to a sink, which either collects them or inserts them at once. All files
 * go through one writer class that remembers its first failure, so a chain of steps is checked
 * once at its end.
 */
#include "tools/samplewriter.h"

#include "core/details/detailcodes.h"
#include "core/details/hijricalendar.h"
#include "core/newinstall/newinstallation.h"
#include "core/stores/datadir.h"
#include "core/stores/schoolstore.h"

#include <QAtomicInt>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <cmath>

namespace sample {

namespace {

// Qt keeps connections by name for the whole process, so every writer needs a name of its own. The
// atomic counter keeps the names distinct even for writers on different threads.
QAtomicInt g_counter;

// Owns one new SQLite file and its connection. After the first failure m_ok stays false, later
// calls do nothing, and m_error keeps the message of that first failure.
class Writer
{
public:
    explicit Writer(const QString &path)
        : m_name(QStringLiteral("sample-writer-%1").arg(g_counter.fetchAndAddRelaxed(1)))
    {
        // An old file is removed first, since the CREATE TABLE statements expect an empty
        // database.
        QFile::remove(path);
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
            db.setDatabaseName(path);
            m_ok = db.open();
            if (!m_ok)
                m_error = db.lastError().text();
        }
    }
    ~Writer()
    {
        // Qt wants no query or database object left on a connection when it is removed. The kept
        // query is therefore replaced with an empty one, and db lives in its own block so that it
        // is gone before removeDatabase.
        m_query = QSqlQuery();
        {
            QSqlDatabase db = QSqlDatabase::database(m_name, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(m_name);
    }
    bool exec(const QString &sql)
    {
        if (!m_ok)
            return false;
        QSqlQuery q(QSqlDatabase::database(m_name, false));
        if (!q.exec(sql)) {
            m_ok = false;
            m_error = q.lastError().text() + QStringLiteral(" in ") + sql;
        }
        return m_ok;
    }
    // Inserts the rows in order and stops at the first that fails. An empty list is no error and
    // returns the state so far. There is no transaction here; callers with many rows put BEGIN and
    // COMMIT around it.
    bool insert(const QString &table, const QVector<Row> &rows)
    {
        if (!m_ok || rows.isEmpty())
            return m_ok;
        for (const Row &row : rows) {
            QStringList fields, marks;
            for (const auto &field : row) {
                fields.append(field.first);
                marks.append(QStringLiteral("?"));
            }
            // Two fields give INSERT INTO MAR1 (mar1,code) VALUES (?,?). The names come from the
            // row itself, so rows of one table may have different fields.
            const QString sql =
                QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                    .arg(table, fields.join(QLatin1Char(',')), marks.join(QLatin1Char(',')));
            // The statement is prepared again only when its text changes. This holds across calls
            // too, so absences inserted one per call share a single prepared statement.
            if (sql != m_preparedFor) {
                m_query = QSqlQuery(QSqlDatabase::database(m_name, false));
                if (!m_query.prepare(sql)) {
                    m_ok = false;
                    m_error = m_query.lastError().text() + QStringLiteral(" in ") + sql;
                    return false;
                }
                m_preparedFor = sql;
            }
            // Values are bound by position, which matches because fields and marks were built from
            // the same row in the same order. An empty QVariant is stored as NULL.
            for (int i = 0; i < row.size(); ++i)
                m_query.bindValue(i, row.at(i).second);
            if (!m_query.exec()) {
                m_ok = false;
                m_error = m_query.lastError().text() + QStringLiteral(" in ") + sql;
                return false;
            }
        }
        return true;
    }
    bool ok() const { return m_ok; }
    QString error() const { return m_error; }

private:
    QString m_name;
    QSqlQuery m_query;
    QString m_preparedFor;
    bool m_ok = false;
    QString m_error;
};

// Gives the braced lists of names and values their type. The order of the fields is kept, and
// forEachAbsence relies on it when it reads a student's number by position.
Row row(std::initializer_list<QPair<QString, QVariant>> fields)
{
    return Row(fields);
}

} // namespace

// Writes the table of schools, which stays empty for a single school. error is set only on
// failure.
bool writeSettings(const QString &path, const QVector<core::School> &schools, QString *error)
{
    Writer w(path);
    w.exec(QStringLiteral("CREATE TABLE MAR1 (mar1 TEXT, code TEXT)"));
    QVector<Row> rows;
    for (const core::School &s : schools)
        rows.append(row({{QStringLiteral("mar1"), s.name}, {QStringLiteral("code"), s.code}}));
    w.insert(QStringLiteral("MAR1"), rows);
    if (!w.ok())
        *error = w.error();
    return w.ok();
}

namespace {
void createSchoolTables(Writer &w, const SchoolData &data)
{
    for (const QString &sql : core::newinstall::schoolTableStatements(data.weekImportColumn))
        w.exec(sql);
}

// Called between BEGIN and COMMIT, so that the thousands of inserts share one commit instead of
// each paying for its own.
void insertSchoolRows(Writer &w, const SchoolData &data)
{
    w.insert(QStringLiteral("st_sofoof"), data.grades);
    w.insert(QStringLiteral("st_fosool"), data.classes);
    w.insert(QStringLiteral("st_student"), data.students);
    w.insert(QStringLiteral("week_code"), data.weeks);
    w.insert(QStringLiteral("st_gheyab"), data.absences);
}
} // namespace

// On a failure the later steps are skipped, COMMIT among them, so the rows are rolled back when
// the file is closed. ANALYZE comes last, because it gathers the query planner's statistics from
// the rows then present.
bool writeSchool(const QString &path, const SchoolData &data, QString *error)
{
    Writer w(path);
    createSchoolTables(w, data);
    w.exec(QStringLiteral("BEGIN"));
    insertSchoolRows(w, data);
    w.exec(QStringLiteral("COMMIT"));
    w.exec(QStringLiteral("ANALYZE"));
    if (!w.ok())
        *error = w.error();
    return w.ok();
}

namespace {
// Writes a generated school, streaming its absences straight into the file so that
// a school with millions of rows needs no memory for them.
bool writeGeneratedSchool(const QString &path, const Options &options, quint32 seed, QString *error)
{
    Writer w(path);
    // The absences arrive while the school is still being generated, so the tables must exist
    // before its data does. They are made from an empty SchoolData with its default week import
    // column.
    const SchoolData empty;
    createSchoolTables(w, empty);
    w.exec(QStringLiteral("BEGIN"));
    const SchoolData data = generateSchool(
        options, seed, [&w](const Row &r) { w.insert(QStringLiteral("st_gheyab"), {r}); });
    // data.absences is empty here because the sink took the rows, so this adds the other four
    // tables and writes no absence twice.
    insertSchoolRows(w, data);
    w.exec(QStringLiteral("COMMIT"));
    w.exec(QStringLiteral("ANALYZE"));
    if (!w.ok())
        *error = w.error();
    return w.ok();
}
} // namespace

namespace {
void forEachAbsence(const Options &options, QRandomGenerator &random, const QVector<Row> &students,
                    const QMap<long, QPair<int, int>> &weekOfDay, long todayCount,
                    const std::function<void(const Row &)> &sink);
} // namespace

// All random draws come from one generator in a fixed order, so seed, options and today's date
// determine the school. A draw added or moved changes everything drawn after it. With a sink the
// absences go there and data.absences stays empty.
SchoolData generateSchool(const Options &options, quint32 seed,
                          const std::function<void(const Row &)> &absenceSink)
{
    static const QStringList firstNames = {
        QStringLiteral("محمد"),      QStringLiteral("أحمد"),  QStringLiteral("عبدالله"),
        QStringLiteral("خالد"),      QStringLiteral("سعد"),   QStringLiteral("فهد"),
        QStringLiteral("عبدالرحمن"), QStringLiteral("سلطان"), QStringLiteral("ناصر"),
        QStringLiteral("تركي"),      QStringLiteral("فيصل"),  QStringLiteral("يوسف"),
        QStringLiteral("إبراهيم"),   QStringLiteral("عمر"),   QStringLiteral("علي"),
        QStringLiteral("حمد"),       QStringLiteral("مشعل"),  QStringLiteral("بندر"),
        QStringLiteral("زياد"),      QStringLiteral("ماجد"),  QStringLiteral("راشد"),
        QStringLiteral("صالح"),      QStringLiteral("نايف"),  QStringLiteral("بدر")};
    static const QStringList familyNames = {
        QStringLiteral("العتيبي"), QStringLiteral("القحطاني"), QStringLiteral("الشهري"),
        QStringLiteral("الغامدي"), QStringLiteral("الزهراني"), QStringLiteral("الدوسري"),
        QStringLiteral("الحربي"),  QStringLiteral("المطيري"),  QStringLiteral("السبيعي"),
        QStringLiteral("العنزي"),  QStringLiteral("الشمري"),   QStringLiteral("البقمي"),
        QStringLiteral("السهلي"),  QStringLiteral("الرشيدي"),  QStringLiteral("الجهني")};
    static const QStringList gradeNames = {QStringLiteral("الصف الأول المتوسط"),
                                           QStringLiteral("الصف الثاني المتوسط"),
                                           QStringLiteral("الصف الثالث المتوسط")};
    static const QStringList classNames = {
        QStringLiteral("الفصل الأول"),  QStringLiteral("الفصل الثاني"),
        QStringLiteral("الفصل الثالث"), QStringLiteral("الفصل الرابع"),
        QStringLiteral("الفصل الخامس"), QStringLiteral("الفصل السادس"),
        QStringLiteral("الفصل السابع"), QStringLiteral("الفصل الثامن")};

    QRandomGenerator random(seed);
    const auto pick = [&](const QStringList &list) {
        return list.at(int(random.bounded(quint32(list.size()))));
    };
    SchoolData data;
    // 300 students make ceil(300 / 75) = 4 classes a grade, and 3,000 make ceil(3000 / 150) = 20.
    // The lower bound of 1 keeps classCount above zero when there are no students.
    const int perClass = options.students >= 1000 ? 50 : 25;
    const int classesPerGrade =
        qMax(1, int(std::ceil(double(options.students) / (gradeNames.size() * perClass))));
    for (int g = 0; g < gradeNames.size(); ++g) {
        data.grades.append(
            row({{QStringLiteral("safname"), gradeNames.at(g)}, {QStringLiteral("alsaf"), g + 1}}));
        for (int c = 0; c < classesPerGrade; ++c) {
            // The first eight classes have written names; from the ninth on the name carries the
            // number.
            const QString name =
                c < classNames.size() ? classNames.at(c) : QStringLiteral("الفصل %1").arg(c + 1);
            data.classes.append(row({{QStringLiteral("alsaf"), g + 1},
                                     {QStringLiteral("mosalsalf"), c + 1},
                                     {QStringLiteral("faslname"), name}}));
        }
    }
    // A grade that has no classes yet.
    data.grades.append(row({{QStringLiteral("safname"), QStringLiteral("برنامج التربية الخاصة")},
                            {QStringLiteral("alsaf"), 9}}));

    // Only the three regular grades count, so no student is put into grade 9.
    const int classCount = gradeNames.size() * classesPerGrade;
    for (int i = 0; i < options.students; ++i) {
        // Students are dealt out to the classes in turn, which keeps class sizes within one of
        // each other. With 4 classes a grade, i = 17 gives slot 5, which is grade 2, class 2.
        const int slot = i % classCount;
        // About one student in 40 has no name2, and one in 30 no name4, so that readers of the
        // sample meet NULL names.
        const QVariant name2 = random.bounded(40) == 0 ? QVariant() : QVariant(pick(firstNames));
        const QVariant name4 = random.bounded(30) == 0 ? QVariant() : QVariant(pick(familyNames));
        // numberh must stay the seventh field, because forEachAbsence reads it at position 6. Seed
        // 1 starts at 1100100000, and each further seed lies 100,000 higher, so schools with
        // different seeds share no number while they have at most 100,000 students.
        data.students.append(row({{QStringLiteral("alsaf"), slot / classesPerGrade + 1},
                                  {QStringLiteral("alfasel"), slot % classesPerGrade + 1},
                                  {QStringLiteral("name1"), pick(firstNames)},
                                  {QStringLiteral("name2"), name2},
                                  {QStringLiteral("name3"), pick(firstNames)},
                                  {QStringLiteral("name4"), name4},
                                  {QStringLiteral("numberh"),
                                   QString::number(1100000000LL + qint64(seed) * 100000 + i)}}));
    }

    // The school year: week 7 of term 1 is the current week; weeks run Sunday to
    // Thursday; two holiday weeks lie between week 10 and week 11.
    const core::details::Date today = core::details::today();
    long todayCount = 0;
    core::details::dayCountFromParts(today.year, today.month, today.day, &todayCount);
    // Weekdays count from 1 for Sunday, so on a Wednesday, 4, this goes back 3 days, and on a
    // Sunday none.
    const long thisSunday = todayCount - (core::details::weekday(todayCount) - 1);
    const long firstSunday = thisSunday - 6 * 7;
    QMap<long, QPair<int, int>> weekOfDay; // day count -> (week, term)
    for (int week = 1; week <= 20; ++week) {
        // Counted from firstSunday, week 10 starts on day 63. Week 11 would start on day 70 and
        // starts on day 84, which leaves the two weeks from day 70 free.
        const long start = firstSunday + (week - 1) * 7 + (week > 10 ? 14 : 0);
        const long end = start + 4;
        const core::details::Date s = core::details::dateOf(start), e = core::details::dateOf(end);
        const int term = week <= 10 ? 1 : 2;
        data.weeks.append(
            row({{QStringLiteral("id"), week},
                 {QStringLiteral("start_y"), s.year},
                 {QStringLiteral("start_m"), s.month},
                 {QStringLiteral("start_d"), s.day},
                 {QStringLiteral("end_y"), e.year},
                 {QStringLiteral("end_m"), e.month},
                 {QStringLiteral("end_d"), e.day},
                 {QStringLiteral("term_id"), QString::number(term)},
                 {QStringLiteral("week_import"), week == 10 ? 2 : (week == 11 ? 1 : 0)}}));
        // Only Sunday to Thursday of the twenty weeks are entered; a day before the first week or
        // in the holidays is not in the map.
        for (long d = start; d <= end; ++d)
            weekOfDay.insert(d, {week, term});
    }

    // Both ways make the same draws, so a school comes out the same whether its absences are
    // collected or streamed.
    if (absenceSink)
        forEachAbsence(options, random, data.students, weekOfDay, todayCount, absenceSink);
    else
        forEachAbsence(options, random, data.students, weekOfDay, todayCount,
                       [&data](const Row &r) { data.absences.append(r); });
    return data;
}

namespace {
// Walks back from today and hands the sink one row for each absence, the newest day first and,
// within a day, in the order of the students.
void forEachAbsence(const Options &options, QRandomGenerator &random, const QVector<Row> &students,
                    const QMap<long, QPair<int, int>> &weekOfDay, long todayCount,
                    const std::function<void(const Row &)> &sink)
{
    // Absences on the last school days up to today.
    const QStringList reasons = core::details::reasonItems();
    // One counter per student, at the same position as in students. As the days run backwards,
    // number 1 is the student's newest absence.
    QVector<int> serials(students.size(), 0);
    int daysDone = 0;
    // Only school days count towards options.days, so 20 days reach back four weeks. On a Friday
    // or Saturday the first day used is the Thursday before.
    for (long day = todayCount; daysDone < options.days; --day) {
        const int weekday = core::details::weekday(day);
        if (weekday == 6 || weekday == 7) // Friday and Saturday
            continue;
        ++daysDone;
        const core::details::Date date = core::details::dateOf(day);
        // A day outside the weeks gives (0, 0), which is stored below as NULL in term and week_no.
        // In a long sample this holds for the days before the first week.
        const auto week = weekOfDay.value(day, {0, 0});
        for (int i = 0; i < students.size(); ++i) {
            // The draw lies from 0 up to but not including 1, so a rate of 0 gives no absences and
            // a rate of 1 makes everyone absent every day.
            if (random.generateDouble() >= options.absentRate)
                continue;
            const int othr = random.bounded(3) == 0 ? 1 : 2;
            // The upper bound is excluded, so the reason is 1 to 5. It also picks the remark from
            // reasons; with othr 1 it is 0 and the remark is a fixed text.
            const int reason = othr == 2 ? int(random.bounded(1, 6)) : 0;
            sink(row(
                {{QStringLiteral("numberh"), students.at(i).at(6).second},
                 {QStringLiteral("mosalsal"), double(++serials[i])},
                 {QStringLiteral("date1_d"), date.day},
                 {QStringLiteral("date1_m"), date.month},
                 {QStringLiteral("date1_y"), date.year},
                 {QStringLiteral("othr"), othr},
                 {QStringLiteral("isPrinting"), 0},
                 {QStringLiteral("term"), week.second ? QVariant(double(week.second)) : QVariant()},
                 {QStringLiteral("absent_dissent"), reason},
                 {QStringLiteral("remark"),
                  othr == 2 ? reasons.at(reason) : QStringLiteral("مراجعة طبية")},
                 {QStringLiteral("week_no"), week.first ? QVariant(week.first) : QVariant()},
                 {QStringLiteral("DayName"), core::details::dayPositionForWeekday(weekday)}}));
        }
    }
}
} // namespace

// Makes the folder with its parents, then the settings, then the school files, and stops at the
// first failure with error set. Existing files at these paths are replaced.
bool writeInstallation(const QString &dir, const Options &options, QString *error)
{
    if (!QDir().mkpath(dir)) {
        *error = QStringLiteral("cannot create %1").arg(dir);
        return false;
    }
    QVector<core::School> schools;
    for (int s = 0; s < options.schools; ++s) {
        static const QStringList names = {QStringLiteral("متوسطة الملك فهد"),
                                          QStringLiteral("متوسطة الأمير سلطان"),
                                          QStringLiteral("متوسطة ابن خلدون")};
        // The first three schools have written names and the rest numbered ones. Codes run from
        // 101, and each code later picks the path of its school's file.
        schools.append({s < names.size() ? names.at(s) : QStringLiteral("متوسطة رقم %1").arg(s + 1),
                        QString::number(101 + s)});
    }
    if (!writeSettings(core::stores::settingsPath(dir), schools, error))
        return false;
    // With no schools in the list, one file is written at the single school's path, with the seed
    // as given.
    if (schools.isEmpty())
        return writeGeneratedSchool(core::stores::singleSchoolPath(dir), options, options.seed,
                                    error);
    for (int s = 0; s < schools.size(); ++s) {
        // Each school gets a seed of its own, so the schools differ in names, numbers and
        // absences: seed 1 leads to 1, 7920 and 15839.
        if (!writeGeneratedSchool(core::stores::schoolPath(dir, schools.at(s).code), options,
                                  options.seed + quint32(s) * 7919, error))
            return false;
    }
    return true;
}

} // namespace sample
