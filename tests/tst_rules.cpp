// The text, number, path, query and rate rules, without windows or stores.
#include "core/details/hijricalendar.h"
#include "core/roll/roll.h"
#include "core/stores/datadir.h"
#include "core/stores/numbers.h"
#include "core/stores/schoolstore.h"

#include <QtTest>

#include <thread>

// Checks the free functions behind number reading, text folding, file paths, query texts, rates
// and Hijri dates against fixed answers. Most tests come as a pair: the function ending in _data
// fills a table of named rows, and Qt Test then runs the function of the same base name once per
// row, which fetches its columns by name. The rest build their input themselves. The tests share
// no state, so they can run alone or in another order. Failed checks return from the current
// function at once, so out parameters are read only after the call that fills them has been
// verified.
class TestRules : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test finds tests through these private slots and pairs them by name, so renaming one half
    // of a pair without the other leaves the test without its rows.
    void leadingNumber_data();
    void leadingNumber();
    void numberToText_data();
    void numberToText();
    void readAsText();
    void searchKeys_data();
    void searchKeys();
    void westernDigits_data();
    void countedNouns_data();
    void countedNouns();
    void westernDigits();
    void rate_data();
    void rate();
    void paths();
    void schoolCodes_data();
    void schoolCodes();
    void queryTexts_data();
    void queryTexts();
    void calendarKnownDates_data();
    void calendarKnownDates();
    void calendarCarrying();
    void calendarInTwoThreadsAtOnce();
    void calendarStrictText_data();
    void calendarStrictText();
    void nameOrder();
};

void TestRules::leadingNumber_data()
{
    // Rows must stream their values in the order and with the types of the columns. Plain literals
    // going into a QString column are decoded as UTF-8.
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("expected");
    QTest::newRow("plain") << "12" << 12.0;
    QTest::newRow("leading zero") << "03" << 3.0;
    QTest::newRow("letters") << "abc" << 0.0;
    QTest::newRow("empty") << "" << 0.0;
    // Reading stops at the first character that cannot continue the number, so "5a" gives 5 and
    // "2.5x" gives 2.5. Text that does not start with a number gives 0 instead of an error.
    QTest::newRow("number then letters") << "5a" << 5.0;
    QTest::newRow("blanks first") << "  7" << 7.0;
    QTest::newRow("decimal") << "2.5x" << 2.5;
    QTest::newRow("negative") << "-4" << -4.0;
    QTest::newRow("sign alone") << "-" << 0.0;
    // Arabic-Indic digits are not read here: ٣ gives 0. Text that may hold them has to go through
    // westernDigits first, which turns it into "3".
    QTest::newRow("arabic-indic digits") << QStringLiteral("٣") << 0.0;
    QTest::newRow("design text") << "Text1" << 0.0;
}

void TestRules::leadingNumber()
{
    QFETCH(QString, text);
    QFETCH(double, expected);
    // QCOMPARE compares doubles with a small relative tolerance, but against 0 that tolerance is
    // nothing, so the rows expecting 0.0 need exactly zero.
    QCOMPARE(core::stores::leadingNumber(text), expected);
}

void TestRules::numberToText_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("expected");
    QTest::newRow("whole real") << 1234.0 << "1234";
    QTest::newRow("zero") << 0.0 << "0";
    // -0.0 equals 0.0 in a comparison yet keeps its sign when formatted, so the sign has to be
    // dropped for the text to be "0".
    QTest::newRow("negative zero") << -0.0 << "0";
    QTest::newRow("fraction") << 33.333 << "33.333";
    QTest::newRow("trailing zeros") << 2.50 << "2.5";
    // Large whole numbers must be written out in digits; a general number format would switch to
    // an exponent such as 1e+16.
    QTest::newRow("large") << 1e16 << "10000000000000000";
    QTest::newRow("negative") << -3.0 << "-3";
}

void TestRules::numberToText()
{
    QFETCH(double, value);
    QFETCH(QString, expected);
    QCOMPARE(core::stores::numberToText(value), expected);
}

void TestRules::readAsText()
{
    QString text;
    QVERIFY(core::stores::readAsText(QVariant(1234.0), &text));
    QCOMPARE(text, QStringLiteral("1234"));
    // A ten-digit integer must keep all its digits; formatting it as a real with six significant
    // digits would give 1.1e+09.
    QVERIFY(core::stores::readAsText(QVariant(qlonglong(1100000001)), &text));
    QCOMPARE(text, QStringLiteral("1100000001"));
    // Text passes through unchanged. Turning it into a number on the way would lose the leading
    // zero and give "123".
    QVERIFY(core::stores::readAsText(QVariant(QStringLiteral("0123")), &text));
    QCOMPARE(text, QStringLiteral("0123"));
    // Two kinds of "no value" must both be refused: a QVariant with no type at all, and on the
    // next line one that has the type QString but is null. A check with isValid() alone would let
    // the second through.
    QVERIFY(!core::stores::readAsText(QVariant(), &text));
    QVERIFY(!core::stores::readAsText(QVariant(QMetaType(QMetaType::QString)), &text));
}

// Two spellings a reader takes for one word search alike; two different words do not.
void TestRules::searchKeys_data()
{
    // Both columns go through the same key function, so the order of typed and stored does not
    // matter to the result. The names just show which spelling plays which part.
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("same");
    QTest::newRow("hamza below") << "ابراهيم"
                                 << "إبراهيم" << true;
    QTest::newRow("hamza above") << "احمد"
                                 << "أحمد" << true;
    QTest::newRow("madda") << "ال ادم"
                           << "آل آدم" << true;
    QTest::newRow("alef wasla") << "الله"
                                << "ٱلله" << true;
    QTest::newRow("alef maqsura") << "مصطفي"
                                  << "مصطفى" << true;
    QTest::newRow("Persian yaa") << "علي"
                                 << "علی" << true;
    // The stored name has a blank at both ends and the typed one has two blanks in the middle.
    // Neither may affect the key.
    QTest::newRow("spaces between the names") << "عبد الله  محمد"
                                              << " عبد الله محمد " << true;
    QTest::newRow("ta marbuta") << "مكه"
                                << "مكة" << true;
    QTest::newRow("tatweel") << "محمد"
                             << "محـــمد" << true;
    // Short vowels and shadda are separate combining characters after their letters, so the two
    // strings differ in length until the marks are dropped.
    QTest::newRow("short vowels and shadda") << "محمد"
                                             << "مُحَمَّد" << true;
    QTest::newRow("superscript alef") << "رحمن"
                                      << "رحمٰن" << true;
    QTest::newRow("digits") << "١٢٣"
                            << "123" << true;
    QTest::newRow("Persian digits") << "۱۲۳"
                                    << "123" << true;
    QTest::newRow("Latin case") << "ali"
                                << "ALI" << true;
    // Guards against folding too much: سعيد has one real letter more than سعد, so the keys must
    // differ.
    QTest::newRow("other letters differ") << "سعد"
                                          << "سعيد" << false;
    // Hamza is folded on alef but not on waw. Extending the folding to ؤ would make this row fail.
    QTest::newRow("waw with hamza stays") << "مومن"
                                          << "مؤمن" << false;
}

void TestRules::searchKeys()
{
    QFETCH(QString, typed);
    QFETCH(QString, stored);
    QFETCH(bool, same);
    // Compares two truth values, not the keys themselves, so one line serves the rows that must
    // match and those that must not. A failure therefore shows true and false, and the row name
    // tells which spelling broke.
    QCOMPARE(core::stores::searchKey(typed) == core::stores::searchKey(stored), same);
}

void TestRules::westernDigits_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("Eastern Arabic digits") << "٠١٢٣٤٥٦٧٨٩"
                                           << "0123456789";
    QTest::newRow("Persian digits") << "۰۱۲۳۴۵۶۷۸۹"
                                    << "0123456789";
    QTest::newRow("a date typed in Arabic") << "١٦/٧/١٤٤٨"
                                            << "16/7/1448";
    // Three digit sets in one text: 1 and 4 are ASCII, ٤ is Arabic-Indic and ۸ is Persian.
    // Conversion goes character by character, giving 1448.
    QTest::newRow("mixed with ASCII") << "1٤4۸"
                                      << "1448";
    QTest::newRow("letters stay") << "سعد ٣a"
                                  << "سعد 3a";
    // Characters close to the two digit ranges, U+0660 to U+0669 and U+06F0 to U+06F9, must stay
    // as they are. U+065F and U+06EF sit just below a range and U+06FA just above one, so a bound
    // that is off by one shows up here.
    QTest::newRow("neighbours of the digits stay") << "\u066B\u066C\u06EF\u06FA\u065F"
                                                   << "\u066B\u066C\u06EF\u06FA\u065F";
    QTest::newRow("empty") << ""
                           << "";
}

void TestRules::westernDigits()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(core::stores::westernDigits(text), expected);
}

void TestRules::countedNouns_data()
{
    // The form follows Arabic counting. 1 and 2 are written without a digit; otherwise the last
    // two digits decide: 3 to 10 take the plural, 11 to 99 the singular with tanween, and 0, 1 and
    // 2 the bare singular.
    QTest::addColumn<qint64>("count");
    QTest::addColumn<QString>("files");
    QTest::addColumn<QString>("records");
    QTest::addColumn<QString>("students");
    QTest::addColumn<QString>("letters");
    // The counts are wrapped in qint64 because a plain int literal does not match the column type
    // and Qt Test would stop on the mismatch.
    QTest::newRow("0") << qint64(0) << "0 ملف"
                       << "0 سجل"
                       << "0 طالب"
                       << "0 حرف";
    QTest::newRow("1") << qint64(1) << "ملف واحد"
                       << "سجل واحد"
                       << "طالب واحد"
                       << "حرف واحد";
    QTest::newRow("2") << qint64(2) << "ملفان"
                       << "سجلان"
                       << "طالبان"
                       << "حرفان";
    QTest::newRow("3") << qint64(3) << "3 ملفات"
                       << "3 سجلات"
                       << "3 طلاب"
                       << "3 أحرف";
    QTest::newRow("10") << qint64(10) << "10 ملفات"
                        << "10 سجلات"
                        << "10 طلاب"
                        << "10 أحرف";
    QTest::newRow("11") << qint64(11) << "11 ملفاً"
                        << "11 سجلاً"
                        << "11 طالباً"
                        << "11 حرفاً";
    QTest::newRow("99") << qint64(99) << "99 ملفاً"
                        << "99 سجلاً"
                        << "99 طالباً"
                        << "99 حرفاً";
    QTest::newRow("100") << qint64(100) << "100 ملف"
                         << "100 سجل"
                         << "100 طالب"
                         << "100 حرف";
    // 102 ends in 02 but is not the dual: the digits are kept and the noun stays singular. Just
    // the count 2 itself gives ملفان.
    QTest::newRow("102") << qint64(102) << "102 ملف"
                         << "102 سجل"
                         << "102 طالب"
                         << "102 حرف";
    // 103 leaves 3 after the hundreds are taken off, so it takes the plural as 3 does; 111 leaves
    // 11 and takes the tanween form.
    QTest::newRow("103") << qint64(103) << "103 ملفات"
                         << "103 سجلات"
                         << "103 طلاب"
                         << "103 أحرف";
    QTest::newRow("111") << qint64(111) << "111 ملفاً"
                         << "111 سجلاً"
                         << "111 طالباً"
                         << "111 حرفاً";
    QTest::newRow("135000") << qint64(135000) << "135000 ملف"
                            << "135000 سجل"
                            << "135000 طالب"
                            << "135000 حرف";
}

void TestRules::countedNouns()
{
    QFETCH(qint64, count);
    QFETCH(QString, files);
    QFETCH(QString, records);
    QFETCH(QString, students);
    QFETCH(QString, letters);
    // Each noun brings its own set of forms, since plurals such as طلاب and أحرف cannot be built
    // by adding an ending to the singular.
    QCOMPARE(core::stores::counted(count, core::stores::fileNoun()), files);
    QCOMPARE(core::stores::counted(count, core::stores::recordNoun()), records);
    QCOMPARE(core::stores::counted(count, core::stores::studentNoun()), students);
    QCOMPARE(core::stores::counted(count, core::stores::letterNoun()), letters);
}

void TestRules::rate_data()
{
    QTest::addColumn<int>("absent");
    QTest::addColumn<int>("total");
    QTest::addColumn<QString>("expected");
    // 1 / 3 * 100 is 33.3333..., cut to three decimals. Trailing zeros go, so 1 of 4 reads "25",
    // and two blanks stand before the percent sign.
    QTest::newRow("one of three") << 1 << 3 << "33.333  %";
    QTest::newRow("two of three") << 2 << 3 << "66.667  %";
    QTest::newRow("one of four") << 1 << 4 << "25  %";
    QTest::newRow("none") << 0 << 7 << "0  %";
    QTest::newRow("all") << 5 << 5 << "100  %";
    // With a total of 0 there is nothing to divide by, and the fixed answer is 100, not 0. The
    // text is the same as for 5 of 5, so it cannot tell an empty scope from a full one.
    QTest::newRow("empty scope") << 0 << 0 << "100  %";
    // 1/8000 * 100 = 0.0125: exactly halfway in binary, goes to the even digit
    QTest::newRow("halfway to even") << 1 << 8000 << "0.012  %";
    QTest::newRow("one of seven") << 1 << 7 << "14.286  %";
}

void TestRules::rate()
{
    QFETCH(int, absent);
    QFETCH(int, total);
    QFETCH(QString, expected);
    QCOMPARE(core::roll::rateText(absent, total), expected);
}

void TestRules::paths()
{
    // A folder given without a closing slash gets one; the next case already has it and must not
    // get a second.
    QCOMPARE(core::stores::schoolPath(QStringLiteral("/data/wardix"), QStringLiteral("7")),
             QStringLiteral("/data/wardix/m7TIBR.mdb"));
    // Blanks around the code are part of the file name and are kept. The replace adds the trailing
    // blank to the expected text, which becomes "/data/wardix/m Ab TIBR.mdb".
    QCOMPARE(core::stores::schoolPath(QStringLiteral("/data/wardix/"), QStringLiteral(" Ab ")),
             QStringLiteral("/data/wardix/m AbTIBR.mdb")
                 .replace(QStringLiteral("m Ab"), QStringLiteral("m Ab ")));
    QCOMPARE(core::stores::singleSchoolPath(QStringLiteral("/d/")),
             QStringLiteral("/d/maTIBR.mdb"));
    QCOMPARE(core::stores::settingsPath(QStringLiteral("/d")), QStringLiteral("/d/REP3.mdb"));
    // The start of the default folder depends on the machine and user, so just its ending is
    // checked. The closing slash is part of the rule.
    QVERIFY(core::stores::defaultDataDir().endsWith(QStringLiteral("wardix/")));
}

void TestRules::schoolCodes_data()
{
    // schoolPath puts the code into a file name as it stands, so codes with path separators, "..",
    // a colon or control characters are refused. Letters outside ASCII and the empty code are
    // accepted.
    QTest::addColumn<QString>("code");
    QTest::addColumn<bool>("safe");
    QTest::newRow("digits") << "7" << true;
    QTest::newRow("arabic") << QStringLiteral("مدرسة1") << true;
    QTest::newRow("empty") << "" << true;
    QTest::newRow("slash") << "../x" << false;
    QTest::newRow("backslash") << "a\\b" << false;
    QTest::newRow("dots") << ".." << false;
    QTest::newRow("drive") << "C:" << false;
    QTest::newRow("newline") << "a\nb" << false;
    // Built from a QChar because a literal "\0" would end at its first character and arrive as the
    // empty string, which is an accepted code.
    QTest::newRow("nul") << QString(QChar(0)) << false;
}

void TestRules::schoolCodes()
{
    QFETCH(QString, code);
    QFETCH(bool, safe);
    QCOMPARE(core::stores::isSafeSchoolCode(code), safe);
}

void TestRules::queryTexts_data()
{
    QTest::addColumn<bool>("school");
    QTest::addColumn<bool>("grade");
    QTest::addColumn<QString>("g");
    QTest::addColumn<QString>("c");
    QTest::addColumn<QString>("expected");
    // The school flag wins over the grade flag: both are true here, and the query has no
    // condition, whatever g and c hold.
    QTest::newRow("whole school") << true << true << "3"
                                  << "1"
                                  << " select * from st_student ";
    // With the grade flag alone, c is ignored. "03" becomes the number 3, so the leading zero does
    // not reach the query.
    QTest::newRow("whole grade") << false << true << "03"
                                 << "1"
                                 << " select * from st_student where alsaf=3  ;";
    QTest::newRow("class") << false << false << "3"
                           << "02"
                           << " select * from st_student where alsaf=3 and alfasel=2  ;";
    // An empty class is not left out of the condition; it becomes alfasel=0.
    QTest::newRow("no class chosen") << false << false << "4"
                                     << ""
                                     << " select * from st_student where alsaf=4 and alfasel=0  ;";
    // The query gets the number read from the text, never the text itself. This one does not start
    // with a number, so it turns into 0.
    QTest::newRow("text is no number")
        << false << false << "x; DROP TABLE st_student"
        << "1"
        << " select * from st_student where alsaf=0 and alfasel=1  ;";
}

void TestRules::queryTexts()
{
    QFETCH(bool, school);
    QFETCH(bool, grade);
    QFETCH(QString, g);
    QFETCH(QString, c);
    QFETCH(QString, expected);
    // The braces fill the fields by position: school, grade, g, c. The comparison is exact, down
    // to the two blanks before the semicolon.
    QCOMPARE(core::stores::rosterQueryText({school, grade, g, c}), expected);
    QCOMPARE(core::stores::classQueryText(QStringLiteral("03")),
             QStringLiteral(" select * from st_fosool WHERE alsaf = 3;"));
    // A null string counts as 0, like text without a number.
    QCOMPARE(core::stores::classQueryText(QString()),
             QStringLiteral(" select * from st_fosool WHERE alsaf = 0;"));
}

void TestRules::calendarKnownDates_data()
{
    QTest::addColumn<int>("year");
    QTest::addColumn<int>("month");
    QTest::addColumn<int>("day");
    QTest::addColumn<QDate>("gregorian");
    // Both as the program shows every date: day/month/year, day and month in two digits.
    QTest::addColumn<QString>("hijriShown");
    QTest::addColumn<QString>("gregorianShown");
    QTest::newRow("1 Ramadan 1445") << 1445 << 9 << 1 << QDate(2024, 3, 11) << "01/09/1445"
                                    << "11/03/2024";
    QTest::newRow("1 Muharram 1446") << 1446 << 1 << 1 << QDate(2024, 7, 7) << "01/01/1446"
                                     << "07/07/2024";
    QTest::newRow("1 Shawwal 1444") << 1444 << 10 << 1 << QDate(2023, 4, 21) << "01/10/1444"
                                    << "21/04/2023";
    QTest::newRow("10 Dhu al-Hijjah 1445") << 1445 << 12 << 10 << QDate(2024, 6, 16) << "10/12/1445"
                                           << "16/06/2024";
    QTest::newRow("1 Muharram 1400") << 1400 << 1 << 1 << QDate(1979, 11, 21) << "01/01/1400"
                                     << "21/11/1979";
}

void TestRules::calendarKnownDates()
{
    QFETCH(int, year);
    QFETCH(int, month);
    QFETCH(int, day);
    QFETCH(QDate, gregorian);
    QFETCH(QString, hijriShown);
    QFETCH(QString, gregorianShown);
    long count = 0;
    QVERIFY(core::details::dayCountFromParts(year, month, day, &count));
    // The day count is the Julian day number, which lets QDate serve as an independent check: 1
    // Ramadan 1445 and 11 March 2024 are both day 2460381.
    QCOMPARE(qint64(count), gregorian.toJulianDay());
    // Qt counts Monday = 1 .. Sunday = 7; the calendar counts Sunday = 1.
    QCOMPARE(core::details::weekday(count), gregorian.dayOfWeek() % 7 + 1);
    // The way back from the count must give the same three parts, so an error in either direction
    // shows.
    const core::details::Date back = core::details::dateOf(count);
    QCOMPARE(back.year, year);
    QCOMPARE(back.month, month);
    QCOMPARE(back.day, day);
    long strict = 0;
    // arg adds no padding, so this reads "1/9/1445"; the shown form "01/09/1445" is read further
    // down. Both must give the same count.
    QVERIFY(core::details::dayCountFromText(
        QStringLiteral("%1/%2/%3").arg(day).arg(month).arg(year), &strict));
    QCOMPARE(strict, count);
    QCOMPARE(core::details::shownHijri(count), hijriShown);
    QCOMPARE(core::details::shownGregorian(count), gregorianShown);
    // A shown date reads back as the same day wherever a date is typed.
    QVERIFY(core::details::dayCountFromText(hijriShown, &strict));
    QCOMPARE(strict, count);
}

void TestRules::calendarCarrying()
{
    // Muharram 1445 has 29 days (19 Jul - 16 Aug 2023).
    long first = 0, carried = 0, dayZero = 0, lastOfMuharram = 0, month13 = 0, nextYear = 0;
    QVERIFY(core::details::dayCountFromParts(1445, 2, 1, &first));
    QCOMPARE(qint64(first), QDate(2023, 8, 17).toJulianDay());
    // Parts past the end of a month are carried, not refused: 30 Muharram 1445 becomes 1 Safar.
    // The text reader is stricter and rejects "30/1/1445".
    QVERIFY(core::details::dayCountFromParts(1445, 1, 30, &carried));
    QCOMPARE(carried, first);
    // Day 0 counts back to the last day of the month before, here 29 Muharram.
    QVERIFY(core::details::dayCountFromParts(1445, 2, 0, &dayZero));
    QVERIFY(core::details::dayCountFromParts(1445, 1, 29, &lastOfMuharram));
    QCOMPARE(dayZero, lastOfMuharram);
    // Month 13 runs on into the first month of the next year.
    QVERIFY(core::details::dayCountFromParts(1445, 13, 1, &month13));
    QVERIFY(core::details::dayCountFromParts(1446, 1, 1, &nextYear));
    QCOMPARE(month13, nextYear);
    // today lies in the table and reads back
    const core::details::Date today = core::details::today();
    // The answer depends on the clock of the machine, so it can be held to a range but not to one
    // date.
    QVERIFY(today.year >= 1440 && today.year <= 1500);
    QVERIFY(today.month >= 1 && today.month <= 12);
}

void TestRules::calendarInTwoThreadsAtOnce()
{
    // The follow-up count reads dates in a thread of its own while the window checks the
    // typed date: each thread gets the answers it would get alone.
    struct Day
    {
        int year, month, day;
        long count;
    };
    // Filled completely before the worker starts and just read afterwards, so both threads can use
    // it without a lock.
    QVector<Day> days;
    for (int year = 1440; year <= 1449; ++year) {
        for (int month = 1; month <= 12; ++month) {
            // Stops at 29 because a Hijri month has 29 or 30 days. Day 30 of a short month would
            // be carried into the next one and no longer read back as itself. This gives 10 * 12 *
            // 29 = 3480 days.
            for (int day = 1; day <= 29; ++day) {
                long count = 0;
                QVERIFY(core::details::dayCountFromParts(year, month, day, &count));
                days.append({year, month, day, count});
            }
        }
    }
    // Counts the errors instead of checking on the spot: QVERIFY returns without a value, which
    // does not fit a lambda that returns int, and the results are better reported from the test's
    // own thread.
    const auto wrongAnswers = [&days] {
        int wrong = 0;
        // Five rounds give 17400 days per thread, which makes it likely that the two threads
        // overlap inside the calendar code.
        for (int round = 0; round < 5; ++round) {
            for (const Day &d : days) {
                long count = 0;
                const bool known = core::details::dayCountFromText(
                    QStringLiteral("%1/%2/%3").arg(d.day).arg(d.month).arg(d.year), &count);
                const core::details::Date back = core::details::dateOf(d.count);
                if (!known || count != d.count || back.year != d.year || back.month != d.month ||
                    back.day != d.day)
                    ++wrong;
            }
        }
        return wrong;
    };
    int wrongInWorker = 0;
    std::thread worker([&] { wrongInWorker = wrongAnswers(); });
    const int wrongHere = wrongAnswers();
    // Must come before the checks. They may return early, and destroying a thread that has not
    // been joined ends the whole program. Joining also makes the worker's count ready to read
    // here.
    worker.join();
    QCOMPARE(wrongHere, 0);
    QCOMPARE(wrongInWorker, 0);
}

void TestRules::calendarStrictText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::newRow("plain") << "1/9/1445" << true;
    QTest::newRow("leading zeros") << "01/09/1445" << true;
    // Muharram 1445 has 29 days and Safar has 30, so the same day number is refused in one month
    // and accepted in the next. The limit comes from the month itself, not from a fixed 30.
    QTest::newRow("day 30 of a 29-day month") << "30/1/1445" << false;
    QTest::newRow("day 30 of a 30-day month") << "30/2/1445" << true;
    QTest::newRow("day 0") << "0/9/1445" << false;
    QTest::newRow("month 13") << "1/13/1445" << false;
    QTest::newRow("trailing letter") << "1/1/1444x" << false;
    QTest::newRow("empty part") << "/1/1445" << false;
    QTest::newRow("design text") << "Text1/Text1/Text1" << false;
    QTest::newRow("two parts") << "1/1445" << false;
}

void TestRules::calendarStrictText()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    long count = 0;
    // Checks acceptance alone; the count behind an accepted text is compared in
    // calendarKnownDates.
    QCOMPARE(core::details::dayCountFromText(text, &count), valid);
}

void TestRules::nameOrder()
{
    // Arabic alphabetical order: alef, ba, ta, ... ya; a name sorts before its extensions.
    const QStringList sorted = {QStringLiteral("أحمد"),    QStringLiteral("بدر"),
                                QStringLiteral("خالد"),    QStringLiteral("سعد"),
                                QStringLiteral("سعد علي"), QStringLiteral("يوسف")};
    QVector<core::stores::Student> roster;
    QVector<int> positions;
    // Fills the roster from the last name to the first, so the positions start as 0 to 5 and must
    // end as 5 to 0. A sort that does nothing would fail.
    for (int i = sorted.size() - 1; i >= 0; --i) {
        // Taken before the append, when the size is still the index the new student is about to
        // get.
        positions.append(roster.size());
        roster.append({sorted.at(i), QString::number(i), {}, {}});
    }
    core::roll::sortByName(roster, &positions);
    QStringList names;
    // Names are looked up through the sorted positions, so the roster must still hold the students
    // at the indexes they were given.
    for (int p : positions)
        names.append(roster.at(p).fullName);
    QCOMPARE(names, sorted);
    // Asked both ways round, since a comparison that always said true would pass the first check
    // alone and break sorting.
    QVERIFY(core::roll::nameLess(sorted.at(0), sorted.at(1)));
    QVERIFY(!core::roll::nameLess(sorted.at(1), sorted.at(0)));
}

// Runs the tests with a QCoreApplication, so no display is needed. The moc file is included below
// because the Q_OBJECT class is declared in a source file and not in a header.
QTEST_GUILESS_MAIN(TestRules)
#include "tst_rules.moc"
