// One school on a file and on the server: the student report, the day's list and the
// follow-up list give their rows in the same order on both back ends, ties included,
// however the server keeps its rows; and the log of the same recordings, withdrawals and
// undos reads the same through --history, whichever form each back end wrote.
#include "fixture.h"

#include "cli/actions.h"
#include "core/followup/followup.h"
#include "core/installation/installation.h"
#include "core/report/reportrows.h"
#include "core/session/register.h"
#include "core/stores/datadir.h"
#include "core/stores/registerlog.h"
#include "output/documents.h"

#include "core/details/hijricalendar.h"

#include <QRegularExpression>
#include <QTextStream>
#include <QtTest>

namespace {

// The school of the log tests: student 11 with no absence yet.
sample::SchoolData logSchool()
{
    sample::SchoolData d = fixture::basicSchool();
    d.students = {fixture::studentNamed(1, 1, QStringLiteral("سعد علي فهد الحربي"), "11")};
    return d;
}

// The output of --history for student 11 of the installation in dir, on the server when
// conninfo is given.
QStringList historyLines(const QString &dir, const QString &conninfo)
{
    core::Installation installation(dir);
    if (!conninfo.isEmpty())
        installation.useServer(conninfo);
    QString out, err;
    QTextStream o(&out), e(&err);
    const int code =
        cli::run({QStringLiteral("--history"), QStringLiteral("11")}, installation, o, e);
    o.flush();
    e.flush();
    if (code != 0) {
        qWarning("--history failed: %s", qPrintable(err));
        return {};
    }
    return out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// A school built for ties: names that differ only in the form of their alef, one name
// twice, numbers of different lengths ("9", "10", "100"), grades and classes written out
// of their order, every absence on the same days, and a student whose rows share a serial
// and a date.
sample::SchoolData tiedSchool()
{
    using fixture::absence;
    using fixture::studentNamed;
    sample::SchoolData d;
    d.grades = {fixture::grade(QStringLiteral("العاشر"), 10),
                fixture::grade(QStringLiteral("الأول"), 1),
                fixture::grade(QStringLiteral("التاسع"), 9)};
    d.classes = {fixture::schoolClass(1, 2, QStringLiteral("ب")),
                 fixture::schoolClass(10, 1, QStringLiteral("أ")),
                 fixture::schoolClass(1, 1, QStringLiteral("أ")),
                 fixture::schoolClass(9, 1, QStringLiteral("أ"))};
    d.students = {studentNamed(1, 1, QStringLiteral("أحمد علي سعد الحربي"), "10"),
                  studentNamed(1, 1, QStringLiteral("احمد علي سعد الحربي"), "9"),
                  studentNamed(1, 1, QStringLiteral("إحمد علي سعد الحربي"), "100"),
                  studentNamed(1, 1, QStringLiteral("آحمد علي سعد الحربي"), "11"),
                  studentNamed(1, 1, QStringLiteral("سعد فهد علي الشهري"), "20"),
                  studentNamed(1, 1, QStringLiteral("سعد فهد علي الشهري"), "3"),
                  studentNamed(1, 2, QStringLiteral("مؤمن سالم عائض القحطاني"), "12"),
                  studentNamed(1, 2, QStringLiteral("مومن سالم عائض القحطاني"), "2"),
                  studentNamed(10, 1, QStringLiteral("بدر علي فهد الحربي"), "7"),
                  studentNamed(9, 1, QStringLiteral("بدر علي فهد الحربي"), "8")};
    const QStringList numbers = {"10", "9", "100", "11", "20", "3", "12", "2", "7", "8"};
    for (int day = 8; day <= 10; ++day) {
        for (const QString &n : numbers)
            d.absences.append(absence(n, double(day - 7), day, 2, 1446,
                                      {{"othr", 2}, {"term", 1.0}, {"week_no", 2}}));
    }
    // Student 10's serials as texts of two lengths, and two rows of one serial and date
    // that differ in their reason only (its alef's form).
    d.absences.append(absence("10", QStringLiteral("10"), 12, 2, 1446,
                              {{"othr", 1}, {"remark", QStringLiteral("أمر")}}));
    d.absences.append(absence("10", QStringLiteral("9"), 11, 2, 1446,
                              {{"othr", 1}, {"remark", QStringLiteral("امر")}}));
    d.absences.append(
        absence("10", 4.0, 13, 2, 1446, {{"othr", 1}, {"remark", QStringLiteral("امر")}}));
    d.absences.append(
        absence("10", 4.0, 13, 2, 1446, {{"othr", 1}, {"remark", QStringLiteral("أمر")}}));
    return d;
}

// The rows of the three lists of a school, each row as one text, in their order.
struct Lists
{
    QStringList report, dayList, followUp;
};

bool listsOf(const core::Installation &installation, Lists *lists, QString *error)
{
    const core::stores::DayKey date{10, 2, 1446};
    core::Register reg(installation);
    core::stores::SchoolHeading heading;
    output::Document day;
    if (!reg.openSchoolByCode(QString(), date, error) || !reg.readGrades(error) ||
        !reg.chooseScope(-1, false, true, date, error) || !reg.readSchoolHeading(&heading, error) ||
        !output::dayList(reg, heading, &day, error))
        return false;
    for (const QStringList &row : std::as_const(day.rows))
        lists->dayList.append(row.join(QLatin1Char('|')));
    QVector<core::report::Cells> cells;
    if (!reg.readReport(QStringLiteral("10"), 0, &cells, error))
        return false;
    for (const core::report::Cells &row : std::as_const(cells))
        lists->report.append(QStringList(row.begin(), row.end()).join(QLatin1Char('|')));
    core::followup::List follow;
    core::stores::RollScope scope;
    scope.wholeSchool = true;
    long count = 0;
    if (!core::details::dayCountFromText(QStringLiteral("10/2/1446"), &count))
        return false;
    core::Installation copy = installation;
    const std::unique_ptr<core::SchoolStore> store =
        copy.openSchoolByCode(QString(), core::Installation::Purpose::Read, error);
    if (!store || !core::followup::build(*store, {scope, 0, count}, &follow, error))
        return false;
    for (const core::followup::Line &line : std::as_const(follow.lines))
        lists->followUp.append(QStringList{line.student.number, line.student.fullName,
                                           line.gradeName, line.className,
                                           QString::number(line.daysAbsent)}
                                   .join(QLatin1Char('|')));
    return true;
}

} // namespace

class TestBackends : public QObject
{
    Q_OBJECT

private slots:
    void sameOrderOnBothBackends_data();
    void sameOrderOnBothBackends();
    void oldLogFormsShowAlike_data();
    void oldLogFormsShowAlike();
    void historyAlikeOnBothBackends_data();
    void historyAlikeOnBothBackends();
};

void TestBackends::sameOrderOnBothBackends_data()
{
    // What the server's owner does to its rows before the lists are read: a change in
    // place (the same value written again) moves a row to the end of the server's storage,
    // so rows come back in another order unless the lists order them.
    // probe: a query without ORDER BY whose rows the moves bring back in another order on
    // the server than in the file (empty: none), so that the lists' own order is tried.
    QTest::addColumn<QStringList>("moves");
    QTest::addColumn<QString>("probe");
    QTest::newRow("as moved") << QStringList() << QString();
    QTest::newRow("students rewritten")
        << QStringList{"UPDATE st_student SET name1 = name1 WHERE numberh IN ('9', '3', '100', "
                       "'8')"}
        << QStringLiteral("SELECT numberh FROM st_student");
    QTest::newRow("absences rewritten")
        << QStringList{"UPDATE st_gheyab SET remark = remark WHERE numberh = '10'",
                       "UPDATE st_gheyab SET othr = othr WHERE date1_d = 8"}
        << QStringLiteral("SELECT numberh, date1_d, remark FROM st_gheyab");
    QTest::newRow("grades and classes rewritten")
        << QStringList{"UPDATE st_sofoof SET safname = safname WHERE alsaf = 10",
                       "UPDATE st_fosool SET faslname = faslname WHERE alsaf = 10"}
        << QStringLiteral("SELECT alsaf, mosalsalf FROM st_fosool");
}

void TestBackends::sameOrderOnBothBackends()
{
    QFETCH(QStringList, moves);
    QFETCH(QString, probe);
    SKIP_WITHOUT_SERVER(QStringLiteral("server"));
    fixture::Installation files, moved;
    QVERIFY(files.writeSingle(tiedSchool()));
    QVERIFY(moved.writeSingle(tiedSchool()));
    QString error;
    QVERIFY2(moved.moveToServer(&error), qPrintable(error));
    {
        core::Store owner;
        QVERIFY2(owner.openServer(fixture::serverConnInfo(), core::stores::singleSchoolSchema(),
                                  core::Store::Mode::ReadWrite, &error),
                 qPrintable(error));
        for (const QString &sql : moves)
            QVERIFY2(fixture::exec(owner, sql), qPrintable(sql));
        if (!probe.isEmpty()) {
            // Compared as texts: the server keeps numbers where the file may keep texts.
            const auto texts = [](const QVector<QVariantMap> &rows) {
                QStringList out;
                for (const QVariantMap &row : rows) {
                    QStringList cells;
                    for (const QVariant &v : row)
                        cells.append(QString::number(v.toDouble()) + v.toString());
                    out.append(cells.join(QLatin1Char('|')));
                }
                return out;
            };
            core::Store file;
            QVERIFY2(file.open(files.singleSchoolPath(), core::Store::Mode::ReadOnly, &error),
                     qPrintable(error));
            const QStringList stored = texts(fixture::query(file, probe));
            const QStringList served = texts(fixture::query(owner, probe));
            QVERIFY(!stored.isEmpty());
            QStringList storedSorted = stored, servedSorted = served;
            storedSorted.sort();
            servedSorted.sort();
            QCOMPARE(servedSorted, storedSorted); // the same rows,
            QVERIFY2(served != stored, "the moves left the server's rows in the file's order");
        }
    }
    core::Installation onFile(files.dir()), onServer(moved.dir());
    onServer.useServer(fixture::serverConnInfo());
    Lists file, server;
    QVERIFY2(listsOf(onFile, &file, &error), qPrintable(error));
    QVERIFY2(listsOf(onServer, &server, &error), qPrintable(error));
    QCOMPARE(file.dayList.size(), 10);
    QCOMPARE(file.report.size(), 7);
    QCOMPARE(file.followUp.size(), 10);
    QCOMPARE(server.report, file.report);
    QCOMPARE(server.dayList, file.dayList);
    QCOMPARE(server.followUp, file.followUp);
    // The serials by their value ("9" before "10"), and of the two rows of serial 4 and
    // one date, the reason with the hamza above the alef (U+0623) before the bare alef's
    // (U+0627): the characters' codes.
    const QStringList dates = {"1446/2/8",  "1446/2/9",  "1446/2/10", "1446/2/13",
                               "1446/2/13", "1446/2/11", "1446/2/12"};
    for (int i = 0; i < dates.size(); ++i)
        QVERIFY2(file.report.at(i).startsWith(dates.at(i) + QLatin1Char('|')),
                 qPrintable(file.report.join(QLatin1Char(' '))));
    QVERIFY(file.report.at(3).endsWith(QStringLiteral("|أمر")));
    QVERIFY(file.report.at(4).endsWith(QStringLiteral("|امر")));
}

void TestBackends::oldLogFormsShowAlike_data()
{
    // A row as a file logs it (its own names, its stored types) and as a server logs it
    // (lower-case names, its column types): both are shown in one form.
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("shown");
    QTest::newRow("reals and whole numbers")
        << QStringLiteral(R"({"numberh":"11","mosalsal":1.0,"date1_d":10,"date1_m":2,)"
                          R"("date1_y":1446,"othr":1,"term":1.0,"DayName":5,"week_no":2})")
        << QStringLiteral(R"({"numberh":"11","mosalsal":1,"date1_d":10,"date1_m":2,)"
                          R"("date1_y":1446,"othr":"1","term":1,"dayname":5,"week_no":2})")
        << QStringLiteral(R"({"date1_d":10,"date1_m":2,"date1_y":1446,"dayname":5,)"
                          R"("mosalsal":1,"numberh":"11","othr":"1","term":1,"week_no":2})");
    QTest::newRow("dates kept as texts, a number kept as a number")
        << QStringLiteral(R"({"numberh":110,"mosalsal":"2","date1_d":"09","othr":"",)"
                          R"("remark":"مرض \"شديد\"","isPrinting":0})")
        << QStringLiteral(R"({"numberh":"110","mosalsal":2,"date1_d":9,"othr":"",)"
                          R"("remark":"مرض \"شديد\"","isprinting":0})")
        << QStringLiteral(R"({"date1_d":9,"isprinting":0,"mosalsal":2,"numberh":"110",)"
                          R"("othr":"","remark":"مرض \"شديد\""})");
    QTest::newRow("Null and a fraction")
        << QStringLiteral(R"({"numberh":"7","mosalsal":3.5,"term":null,"remark":null})")
        << QStringLiteral(R"({"numberh":"7","mosalsal":3.5,"term":null,"remark":null})")
        << QStringLiteral(R"({"mosalsal":3.5,"numberh":"7","remark":null,"term":null})");
}

void TestBackends::oldLogFormsShowAlike()
{
    QFETCH(QString, file);
    QFETCH(QString, server);
    QFETCH(QString, shown);
    QCOMPARE(core::stores::shownContent(file), shown);
    QCOMPARE(core::stores::shownContent(server), shown);
    // What is no JSON object is shown as it was kept.
    QCOMPARE(core::stores::shownContent(QStringLiteral("not json")), QStringLiteral("not json"));
}

void TestBackends::historyAlikeOnBothBackends_data()
{
    // Steps on student 11: "record D/M" (of 1446, with its details), "withdraw D/M", "undo"
    // (the last withdrawal not undone). renumbered: how many rows a withdrawal renumbered,
    // which the server's log tells as changes of the rows (a file's log does not).
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<int>("renumbered");
    QTest::newRow("the last day withdrawn and put back")
        << QStringList{"record 10/2", "record 11/2", "withdraw 11/2", "undo"} << 0;
    QTest::newRow("the first day withdrawn: the next renumbered")
        << QStringList{"record 10/2", "record 11/2", "withdraw 10/2", "undo"} << 1;
    QTest::newRow("two withdrawals, the last put back")
        << QStringList{"record 9/2",   "record 10/2",   "record 11/2",
                       "withdraw 9/2", "withdraw 10/2", "undo"}
        << 3;
}

void TestBackends::historyAlikeOnBothBackends()
{
    QFETCH(QStringList, steps);
    QFETCH(int, renumbered);
    SKIP_WITHOUT_SERVER(QStringLiteral("server"));
    fixture::Installation files, moved;
    QVERIFY(files.writeSingle(logSchool()));
    QVERIFY(moved.writeSingle(logSchool()));
    QString error;
    std::unique_ptr<core::SchoolStore> file = fixture::openSchool(files, "sqlite", &error);
    QVERIFY2(file, qPrintable(error));
    std::unique_ptr<core::SchoolStore> server = fixture::openSchool(moved, "server", &error);
    QVERIFY2(server, qPrintable(error));

    for (core::SchoolStore *store : {file.get(), server.get()}) {
        QVector<qint64> withdrawals;
        for (const QString &step : steps) {
            const QStringList words = step.split(QLatin1Char(' '));
            const QStringList date = words.value(1).split(QLatin1Char('/'));
            const core::stores::DayKey day{date.value(0).toDouble(), date.value(1).toDouble(),
                                           1446};
            if (words.first() == QLatin1String("record")) {
                core::stores::AbsenceRow row;
                row.day = date.value(0);
                row.month = date.value(1);
                row.year = QStringLiteral("1446");
                row.othr = 1;
                row.term = 1.0;
                row.absentDissent = 2;
                row.remark = QStringLiteral("مرض \"شديد\"");
                row.weekNo = 3;
                row.dayName = 4;
                QVERIFY2(store->recordAbsences({QStringLiteral("11")}, row, nullptr, &error),
                         qPrintable(error));
            } else if (words.first() == QLatin1String("withdraw")) {
                bool found = false;
                QVERIFY2(store->withdrawOnDate(QStringLiteral("11"), day, &found, &error),
                         qPrintable(error));
                QVERIFY(found);
                QVector<core::stores::Entry> log;
                QVERIFY2(store->history(QStringLiteral("11"), &log, &error), qPrintable(error));
                for (const core::stores::Entry &e : log) {
                    if (e.action == core::stores::withdrawAction() && !withdrawals.contains(e.id))
                        withdrawals.append(e.id);
                }
            } else {
                double serial = 0;
                QVERIFY(!withdrawals.isEmpty());
                QVERIFY2(store->undoWithdrawal(withdrawals.takeLast(), &serial, &error),
                         qPrintable(error));
            }
        }
    }

    const QStringList fileLines = historyLines(files.dir(), QString());
    const QStringList serverLines = historyLines(moved.dir(), fixture::serverConnInfo());
    QVERIFY(!fileLines.isEmpty() && !serverLines.isEmpty());
    QCOMPARE(serverLines.first(), fileLines.first()); // the heading
    // Each row as it is compared: the change, with the row it undoes by its place in the
    // list (ids are each back end's own), and the whole row; the time in one format.
    const QRegularExpression time(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d$"));
    const QString update = QStringLiteral("تعديل غياب");
    const auto comparable = [&](const QStringList &lines, int *updates) {
        QStringList ids, rows;
        *updates = 0;
        for (const QString &line : lines.mid(1)) {
            const QStringList cells = line.split(QLatin1Char('\t'));
            if (cells.size() != 5 || !time.match(cells.at(1)).hasMatch())
                return QStringList{QStringLiteral("bad row: ") + line};
            if (cells.at(3) == update) {
                ++*updates;
                continue;
            }
            QString action = cells.at(3);
            const QRegularExpressionMatch undone =
                QRegularExpression(QStringLiteral("\\((يلغي التغيير) (\\d+)\\)")).match(action);
            if (undone.hasMatch())
                action.replace(undone.captured(2),
                               QStringLiteral("#%1").arg(ids.indexOf(undone.captured(2))));
            ids.append(cells.at(0));
            rows.append(action + QLatin1Char('\t') + cells.at(4));
        }
        return rows;
    };
    int fileUpdates = 0, serverUpdates = 0;
    const QStringList fileRows = comparable(fileLines, &fileUpdates);
    const QStringList serverRows = comparable(serverLines, &serverUpdates);
    QCOMPARE(serverRows, fileRows);
    QCOMPARE(fileRows.size(), steps.size());
    QCOMPARE(fileUpdates, 0);
    QCOMPARE(serverUpdates, renumbered);
    // The numbers in one form: the serial and the date as numbers, the number as a text.
    QVERIFY2(fileRows.first().contains(QStringLiteral("\"mosalsal\":1,")),
             qPrintable(fileRows.first()));
    QVERIFY2(fileRows.first().contains(QStringLiteral("\"numberh\":\"11\"")),
             qPrintable(fileRows.first()));
}

QTEST_GUILESS_MAIN(TestBackends)
#include "tst_backends.moc"
