/*
 * Holds one table of the command line's options, each with an English and an Arabic text, and
 * derives from it the parser's options, the --help page and the answer to whether an option's
 * value is a number. At start-up printHelpOrVersion() turns argv into strings, lets request()
 * decide between help, version and a normal run, and writes the text in the language the locale
 * variables ask for. The actions' code takes its parser options from option() and asks
 * takesNumber() before it hands on a value. Apart from the constant table no state is kept.
 */
#include "cli/commandline.h"

#include "core/stores/schoolstore.h"

#include <QCommandLineParser>
#include <QtGlobal>

#include <cstdio>

namespace cli {

#ifndef DAILY_ABSENCE_VERSION
#error "DAILY_ABSENCE_VERSION comes from the project's version in CMakeLists.txt"
#endif

namespace {

// Named once because two places must agree: the table rows that declare these options and the
// isSet() calls in request(). Asking by the long name also finds -h and -v, since those are names
// of the same option.
const QString kHelp = QStringLiteral("help");
const QString kVersion = QStringLiteral("version");

// One letter takes one dash, anything longer takes two: h gives -h, data-dir gives --data-dir.
// This is for the help column only; the parser is given the bare names.
QString dashed(const QString &name)
{
    return (name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name;
}

// "-h, --help" or "--data-dir DIR": the left column of --help.
QString synopsis(const OptionText &o)
{
    QStringList names;
    // Rows put the long name first and the letter after it, so walking backwards prints the letter
    // first: the names help and h become "-h, --help".
    for (auto it = o.names.crbegin(); it != o.names.crend(); ++it)
        names << dashed(*it);
    QString text = names.join(QStringLiteral(", "));
    // A switch has no value name and gets no trailing space, so the length that helpText()
    // measures is that of the visible text.
    if (!o.valueName.isEmpty())
        text += QLatin1Char(' ') + o.valueName;
    return text;
}

// Compares with all names of a row, so h finds the same row as help. The pointer leads into the
// static table and stays valid until the program ends. nullptr means that no row has the name, and
// the callers treat that differently: takesNumber() answers false, option() ends the program.
const OptionText *find(const QString &name)
{
    for (const OptionText &o : options()) {
        if (o.names.contains(name))
            return &o;
    }
    return nullptr;
}

// The language part of a locale name: "ar" of "ar_SA.UTF-8".
QString language(const QString &locale)
{
    // Begins at the full length and moves down to the earliest of the three marks, in whatever
    // order they stand. For ar_SA.UTF-8 the underscore at 2 sets end to 2, the dot at 5 lies
    // further on and is passed over, and there is no @, so left(2) gives ar. A name without marks
    // comes back whole, and an empty one stays empty.
    qsizetype end = locale.size();
    for (const QChar stop : {QLatin1Char('_'), QLatin1Char('.'), QLatin1Char('@')}) {
        const qsizetype at = locale.indexOf(stop);
        // indexOf() gives -1 for an absent mark. Without the first test that -1 would count as
        // smaller than end and replace it, and left() returns the whole string for a negative
        // length, so ar_SA.UTF-8, which has no @, would no longer come out as ar.
        if (at >= 0 && at < end)
            end = at;
    }
    return locale.left(end);
}

} // namespace

// Built on the first call and only read afterwards, so the reference and the addresses of its rows
// last until the program ends. A row holds the names, the value's name, the English text, the
// Arabic text and, when the value is to go through westernDigits(), true. An empty value name
// makes the option a switch. The order of the rows is the order of --help. A name may stand in one
// row only, because the parser refuses a second option of the same name, and each name used in
// actions() needs a row here.
const std::vector<OptionText> &options()
{
    // Some Arabic texts carry an invisible left-to-right mark before a file ending such as .png;
    // it keeps the dot in front of the letters when the line is shown from right to left. Take
    // care not to lose it when editing these strings.
    static const std::vector<OptionText> table = {
        {{kHelp, QStringLiteral("h")},
         {},
         QStringLiteral("Show this help and quit."),
         QStringLiteral("يعرض هذه المساعدة ثم ينتهي.")},
        {{kVersion, QStringLiteral("v")},
         {},
         QStringLiteral("Show the program's version and quit."),
         QStringLiteral("يعرض إصدار البرنامج ثم ينتهي.")},
        {{QStringLiteral("data-dir")},
         QStringLiteral("DIR"),
         QStringLiteral("The folder of REP3.mdb and the school databases "
                        "(by default ~/wardix/, C:\\wardix\\ on Windows)."),
         QStringLiteral("مجلد الملف REP3.mdb وقواعد بيانات المدارس "
                        "(المجلد ~/wardix/ إن لم يُذكر، و C:\\wardix\\ في ويندوز).")},
        {{QStringLiteral("server")},
         QStringLiteral("CONNINFO"),
         QStringLiteral("Use the register on this PostgreSQL server (\"service=NAME\" or "
                        "\"host=... dbname=...\"; passwords in ~/.pgpass) instead of the data "
                        "folder's files or its server.conf."),
         QStringLiteral("يعمل على السجل في خادم PostgreSQL هذا (\"service=NAME\" أو "
                        "\"host=... dbname=...\"؛ وكلمات المرور في ~/.pgpass) بدلاً من ملفات "
                        "مجلد البيانات أو ملفه server.conf.")},
        {{QStringLiteral("screenshot")},
         QStringLiteral("FILE"),
         QStringLiteral("Write PNG pictures of the main window (FILE) and of the report window "
                        "(FILE with -report before .png), then quit."),
         QStringLiteral("يحفظ صورة PNG للنافذة الرئيسة في FILE، وصورة لنافذة التقرير في FILE "
                        "مع -report قبل .png، ثم ينتهي.")},
        {{QStringLiteral("exit-when-shown")},
         {},
         QStringLiteral("Quit as soon as the main window has been shown (for timing start-up)."),
         QStringLiteral("ينتهي حالما تظهر النافذة الرئيسة (لقياس زمن بدء التشغيل).")},

        {{QStringLiteral("import-access")},
         QStringLiteral("SRC_DIR"),
         QStringLiteral("Convert the Access files of SRC_DIR into the data folder, then quit."),
         QStringLiteral("يحوّل ملفات Access في المجلد SRC_DIR إلى مجلد البيانات، ثم ينتهي.")},
        {{QStringLiteral("move-to-server")},
         QStringLiteral("CONNINFO"),
         QStringLiteral("Copy the data folder's stores into new schemas of this PostgreSQL "
                        "server, all or none, print the script of the desks' roles and GRANT "
                        "statements, then quit."),
         QStringLiteral("ينسخ مخازن مجلد البيانات إلى مخططات جديدة في خادم PostgreSQL هذا، كلها "
                        "أو لا شيء، ويطبع أوامر GRANT لأجهزة المكاتب، ثم ينتهي.")},
        {{QStringLiteral("print-grants")},
         {},
         QStringLiteral("On an installation on a PostgreSQL server: print the script (for psql, "
                        "run by the owner) that makes each school's desk role and grants the "
                        "desks their rights, then quit."),
         QStringLiteral("لسجل على خادم PostgreSQL: يطبع النص الذي يشغّله المالك بالأمر psql "
                        "فيُنشئ دور أجهزة المكاتب لكل مدرسة ويمنحها صلاحياتها، ثم ينتهي.")},
        {{QStringLiteral("refresh-from-access")},
         QStringLiteral("SRC_DIR"),
         QStringLiteral("Replace schools, grades, classes, students and weeks with those of the "
                        "Access files of SRC_DIR (absences are kept), then quit."),
         QStringLiteral("يستبدل المدارس والصفوف والفصول والطلاب والأسابيع بما في ملفات Access في "
                        "المجلد SRC_DIR (ويبقى الغياب كما هو)، ثم ينتهي.")},
        {{QStringLiteral("new-installation")},
         {},
         QStringLiteral("Write a new, empty installation into the data folder (made when "
                        "missing): REP3.mdb listing the schools of --school CODE:NAME (none: "
                        "one school) and a school database for each. A folder that already "
                        "holds any of these files is refused. Then quit."),
         QStringLiteral("يكتب تثبيتاً جديداً فارغاً في مجلد البيانات (ويُنشئه إن لم يوجد): الملف "
                        "REP3.mdb بالمدارس المذكورة في --school الرمز:الاسم (أو مدرسة واحدة إن لم "
                        "تُذكر) وقاعدة بيانات لكل مدرسة. ويرفض مجلداً فيه أي من هذه الملفات. ثم "
                        "ينتهي.")},
        {{QStringLiteral("report")},
         QStringLiteral("NUMBER"),
         QStringLiteral("Write the absence report of the student with this number to --out, "
                        "then quit."),
         QStringLiteral("يحفظ تقرير غياب الطالب صاحب هذا الرقم في الملف --out، ثم ينتهي."),
         true},
        {{QStringLiteral("chart")},
         QStringLiteral("classes|weeks"),
         QStringLiteral("Draw the school's absence rates up to today to --out (.png or .pdf), "
                        "then quit: classes, the rate of each class (its absent student-days "
                        "over its students times the school days); weeks, the school's rate in "
                        "each school week of week_code, holidays left as gaps. School days are "
                        "Sunday to Thursday inside a week of week_code."),
         QStringLiteral("يرسم نسب غياب المدرسة حتى اليوم في الملف --out "
                        "(‎.png "
                        "أو "
                        "‎.pdf) "
                        "ثم "
                        "ينتهي: classes نسبة غياب كل فصل (أيام غياب طلابه مقسومة على عدد طلابه "
                        "في أيام الدراسة)، وweeks نسبة غياب المدرسة في كل أسبوع دراسي من "
                        "week_code مع ترك الإجازات فراغاً. أيام الدراسة من الأحد إلى الخميس في "
                        "أسابيع week_code.")},
        {{QStringLiteral("term")},
         QStringLiteral("0|1|2"),
         QStringLiteral("The term of --report, --chart, --follow-up and --letters: 0 both "
                        "(the default), 1 the first, 2 the second. With --new-calendar: a term's "
                        "first and last day, DD/MM/YYYY-DD/MM/YYYY (Hijri), given once for each "
                        "term."),
         QStringLiteral("الفصل الدراسي للأوامر --report و--chart و--follow-up و--letters: 0 "
                        "الفصلان (إن لم يُذكر)، 1 الأول، 2 الثاني. ومع --new-calendar: أول يوم في "
                        "الفصل وآخر يوم فيه بالتاريخ الهجري DD/MM/YYYY-DD/MM/YYYY، مرة لكل فصل."),
         true},
        {{QStringLiteral("new-calendar")},
         {},
         QStringLiteral("Make the week calendar of a school year from its terms (--term) and "
                        "holidays (--holiday): Sunday to Thursday, numbered within each term, "
                        "the weeks next to a holiday marked. The weeks are printed, then "
                        "written to the school's week_code after the day's backup. A calendar "
                        "already there is kept unless --replace is given. Then quit."),
         QStringLiteral("يُعد تقويم أسابيع العام الدراسي من الفصلين (--term) والإجازات "
                        "(--holiday): من الأحد إلى الخميس، مرقمة في كل فصل، مع تمييز الأسابيع "
                        "المجاورة للإجازات. يطبع الأسابيع ثم يكتبها في week_code للمدرسة بعد نسخة "
                        "اليوم الاحتياطية. ولا يستبدل تقويماً موجوداً إلا مع --replace. ثم "
                        "ينتهي.")},
        {{QStringLiteral("import-students")},
         QStringLiteral("FILE"),
         QStringLiteral("Bring the students, grades and classes of a student list (.xlsx, .ods, "
                        ".csv or .xls; columns by their Arabic headers) into the school. Every "
                        "problem is listed with its row before anything is written; then the "
                        "changes are printed and, after the day's backup, written in one "
                        "transaction. Absences are never touched. Then quit."),
         QStringLiteral("يُدخل طلاب قائمة الطلاب وصفوفهم وفصولهم (ملف "
                        "‎.xlsx "
                        "أو "
                        "‎.ods "
                        "أو "
                        "‎.csv "
                        "أو ‎.xls، والأعمدة بعناوينها العربية) في "
                        "المدرسة. "
                        "تُسرد "
                        "كل "
                        "مشكلة "
                        "برقم "
                        "سطرها قبل أن يُكتب شيء؛ ثم تُطبع التغييرات وتُكتب في عملية واحدة بعد "
                        "نسخة اليوم الاحتياطية. ولا يُمس الغياب. ثم ينتهي.")},
        {{QStringLiteral("remove-empty-classes")},
         {},
         QStringLiteral("Remove the grades and classes of the school that have no students "
                        "(and so no absences), after the day's backup, in one transaction; "
                        "print those removed, then quit."),
         QStringLiteral("يحذف صفوف المدرسة وفصولها التي لا طلاب فيها (ولا غياب لها) في عملية "
                        "واحدة بعد نسخة اليوم الاحتياطية، ويطبع ما حذفه، ثم ينتهي.")},
        {{QStringLiteral("sheet")},
         QStringLiteral("NAME"),
         QStringLiteral("The sheet of --import-students; the first sheet by default."),
         QStringLiteral("ورقة الملف للأمر --import-students؛ الورقة الأولى إن لم تُذكر.")},
        {{QStringLiteral("dry-run")},
         {},
         QStringLiteral("With --import-students: check the sheet and print the changes, "
                        "writing nothing."),
         QStringLiteral("مع --import-students: يفحص الملف ويطبع التغييرات دون أن يكتب شيئاً.")},
        {{QStringLiteral("remove-missing")},
         {},
         QStringLiteral("With --import-students: remove the students who are not in the sheet "
                        "(their absences are kept)."),
         QStringLiteral("مع --import-students: يحذف الطلاب الذين ليسوا في الملف (ويبقى "
                        "غيابهم).")},
        {{QStringLiteral("holiday")},
         QStringLiteral("START-END"),
         QStringLiteral("A holiday of --new-calendar: its first and last day, "
                        "DD/MM/YYYY-DD/MM/YYYY (Hijri), or DD/MM/YYYY for a holiday of one "
                        "day; given once for each holiday."),
         QStringLiteral("إجازة للأمر --new-calendar: أول يوم فيها وآخر يوم بالتاريخ الهجري "
                        "DD/MM/YYYY-DD/MM/YYYY، أو DD/MM/YYYY لإجازة يوم واحد؛ مرة لكل إجازة."),
         true},
        {{QStringLiteral("replace")},
         {},
         QStringLiteral("Let --new-calendar replace the school's existing week calendar."),
         QStringLiteral("يسمح للأمر --new-calendar باستبدال تقويم الأسابيع الموجود.")},
        {{QStringLiteral("absences")},
         QStringLiteral("DD/MM/YYYY"),
         QStringLiteral("Write the absence list of this Hijri date to --out (the whole school, "
                        "or --grade, or --grade and --class), then quit."),
         QStringLiteral("يحفظ كشف غياب هذا التاريخ الهجري في الملف --out (للمدرسة كلها، أو للصف "
                        "--grade، أو للصف والفصل --grade و--class)، ثم ينتهي."),
         true},
        {{QStringLiteral("grade")},
         QStringLiteral("N"),
         QStringLiteral("The grade number (alsaf) of --absences, --follow-up and --letters."),
         QStringLiteral("رقم الصف (alsaf) للأوامر --absences و--follow-up و--letters."),
         true},
        {{QStringLiteral("class")},
         QStringLiteral("N"),
         QStringLiteral("The class number (mosalsalf) of --absences, --follow-up and --letters, "
                        "with --grade."),
         QStringLiteral("رقم الفصل (mosalsalf) للأوامر --absences و--follow-up و--letters، مع "
                        "--grade."),
         true},
        {{QStringLiteral("school")},
         QStringLiteral("CODE"),
         QStringLiteral("The school code (of MAR1) for --report, --absences and the other "
                        "actions on one school; the first school by default. With "
                        "--new-installation: CODE:NAME, once for each school."),
         QStringLiteral("رمز المدرسة (في MAR1) للأمرين --report و--absences وبقية الأوامر على "
                        "مدرسة واحدة؛ المدرسة الأولى إن لم يُذكر. ومع --new-installation: "
                        "الرمز:الاسم، مرة لكل مدرسة."),
         true},
        {{QStringLiteral("restore")},
         QStringLiteral("BACKUP_FILE"),
         QStringLiteral("Check a backup of a school database and put it back in its place; the "
                        "current file is backed up first, so this can be undone. Then quit."),
         QStringLiteral("يفحص نسخة احتياطية لملف مدرسة ويعيدها مكانه، بعد أن يحفظ نسخة من الملف "
                        "الحالي ليمكن التراجع. ثم ينتهي.")},
        {{QStringLiteral("force")},
         {},
         QStringLiteral("Let --restore put back a copy whose school identity differs from the "
                        "school file's (a copy of another school)."),
         QStringLiteral("يسمح للأمر --restore بإعادة نسخة يختلف تعريف مدرستها عن تعريف ملف "
                        "المدرسة (نسخة مدرسة أخرى).")},
        {{QStringLiteral("history")},
         QStringLiteral("NUMBER"),
         QStringLiteral("Print the log of changes to the absences of the student with this "
                        "number (--school for a school other than the first), then quit."),
         QStringLiteral("يطبع سجل التغييرات في غياب الطالب صاحب هذا الرقم (ومع --school لمدرسة "
                        "غير الأولى)، ثم ينتهي."),
         true},
        {{QStringLiteral("undo-withdrawal")},
         QStringLiteral("LOG_ID"),
         QStringLiteral("Put back the absence that the withdrawal with this log number "
                        "(from --history) removed, then quit."),
         QStringLiteral("يعيد الغياب الذي حذفه التغيير صاحب هذا الرقم في السجل (من --history)، "
                        "ثم ينتهي."),
         true},
        {{QStringLiteral("close-period")},
         QStringLiteral("DD/MM/YYYY-DD/MM/YYYY"),
         QStringLiteral("Close this span of Hijri days (--school for a school other than the "
                        "first): no absence of a day in it is recorded, withdrawn or put back "
                        "until it is reopened; logged. Then quit."),
         QStringLiteral("يغلق هذه المدة من الأيام الهجرية (ومع --school لمدرسة غير الأولى): لا "
                        "يُسجَّل غياب يوم منها ولا يُحذف ولا يُعاد حتى تُفتح، ويُكتب ذلك في "
                        "السجل. ثم ينتهي."),
         true},
        {{QStringLiteral("reopen-period")},
         QStringLiteral("DD/MM/YYYY-DD/MM/YYYY"),
         QStringLiteral("Reopen the closed span with exactly these first and last days "
                        "(--school for a school other than the first); logged. Then quit."),
         QStringLiteral("يفتح المدة المغلقة التي تبدأ وتنتهي بهذين اليومين (ومع --school لمدرسة "
                        "غير الأولى)، ويُكتب ذلك في السجل. ثم ينتهي."),
         true},
        {{QStringLiteral("notice")},
         QStringLiteral("NUMBER"),
         QStringLiteral("Keep a notice of absences known ahead for the student with this number "
                        "and the span of Hijri days after it (DD/MM/YYYY-DD/MM/YYYY), with "
                        "--excused and --reason; no absence is recorded, the roll of each day "
                        "marks him and recording him takes the excuse and reason. Then quit."),
         QStringLiteral("يحفظ إشعار غياب معروف مسبقاً للطالب صاحب هذا الرقم في المدة الهجرية "
                        "التي تليه (من-إلى)، مع --excused و--reason؛ لا يُسجَّل غياب، ويُعلَّم "
                        "الطالب في كشف كل يوم منها ويأخذ تسجيله العذر والسبب. ثم ينتهي."),
         true},
        {{QStringLiteral("excused")},
         {},
         QStringLiteral("The excuse of --notice is accepted; left out, it is not."),
         QStringLiteral("عذر الإشعار --notice مقبول؛ إن لم يُذكر فهو غير مقبول.")},
        {{QStringLiteral("reason")},
         QStringLiteral("TEXT"),
         QStringLiteral("The reason of --notice (one of the reason list keeps its code)."),
         QStringLiteral("سبب الإشعار --notice (سبب من قائمة الأسباب يُحفظ برمزه).")},
        {{QStringLiteral("withdraw-notice")},
         QStringLiteral("ID"),
         QStringLiteral("Withdraw the notice of absences known ahead with this number (from "
                        "--history); logged. Then quit."),
         QStringLiteral("يسحب إشعار الغياب صاحب هذا الرقم (من --history)، ويُكتب ذلك في السجل. "
                        "ثم ينتهي."),
         true},
        {{QStringLiteral("joined")},
         QStringLiteral("NUMBER"),
         QStringLiteral("Keep the Hijri date (DD/MM/YYYY after the number; - clears it) the "
                        "student with this number joined the school: the rolls of the days "
                        "before it do not show him. Logged. Then quit."),
         QStringLiteral("يحفظ التاريخ الهجري الذي التحق فيه الطالب صاحب هذا الرقم بالمدرسة "
                        "(بعد الرقم، و- يمحوه): لا يُعرض في كشوف الأيام قبله. ويُكتب ذلك في "
                        "السجل. ثم ينتهي."),
         true},
        {{QStringLiteral("left")},
         QStringLiteral("NUMBER"),
         QStringLiteral("Keep the Hijri date (DD/MM/YYYY after the number; - clears it) the "
                        "student with this number left the school: the rolls of that day and "
                        "after do not show him. Logged. Then quit."),
         QStringLiteral("يحفظ التاريخ الهجري الذي انتقل فيه الطالب صاحب هذا الرقم من المدرسة "
                        "(بعد الرقم، و- يمحوه): لا يُعرض في كشف ذلك اليوم وما بعده. ويُكتب ذلك "
                        "في السجل. ثم ينتهي."),
         true},
        {{QStringLiteral("set-school-name")},
         QStringLiteral("NAME"),
         QStringLiteral("Keep the school's name (and --office, its education office) in its "
                        "database, printed at the top of every page (--school for a school "
                        "other than the first), then quit."),
         QStringLiteral("يحفظ اسم المدرسة (ومكتب التعليم التابعة له بالخيار --office) في قاعدة "
                        "بياناتها، ليُطبع أعلى كل صفحة (ومع --school لمدرسة غير الأولى)، ثم "
                        "ينتهي.")},
        {{QStringLiteral("office")},
         QStringLiteral("TEXT"),
         QStringLiteral("The education office of --set-school-name; left out, none is printed."),
         QStringLiteral("مكتب التعليم للأمر --set-school-name؛ إن لم يُذكر لا يُطبع مكتب.")},
        {{QStringLiteral("follow-up")},
         {},
         QStringLiteral("Write the follow-up of absences to --out: each student of the school (or "
                        "--grade, or --grade and --class) with an absence, his days absent "
                        "without and with an accepted excuse, his longest and current run of "
                        "school days, his last day absent and the highest step he reached; "
                        "--term and --date choose what is counted. Then quit."),
         QStringLiteral("يحفظ متابعة الغياب في الملف --out: كل طالب له غياب في المدرسة (أو في "
                        "الصف --grade، أو في الصف والفصل --grade و--class)، وأيام غيابه بلا عذر "
                        "مقبول وبعذر، وأطول غياب متصل والغياب المتصل الحالي، وآخر يوم غياب، وأعلى "
                        "مرحلة بلغها؛ ويحدد --term و--date ما يُحسب. ثم ينتهي.")},
        {{QStringLiteral("letters")},
         {},
         QStringLiteral("Write the guardians' letters due into one PDF (--out), one page each, "
                        "and record them as sent: for every student of the scope, the highest "
                        "step he reached (or the step of --step) whose letter was not sent yet "
                        "(--again sends it again). Then quit."),
         QStringLiteral("يكتب خطابات أولياء الأمور المستحقة في ملف PDF واحد (--out)، صفحة لكل "
                        "خطاب، ويسجل إصدارها: لكل طالب في النطاق أعلى مرحلة بلغها (أو مرحلة "
                        "--step) ولم يصدر خطابها بعد (ومع --again يصدر من جديد). ثم ينتهي.")},
        {{QStringLiteral("missing-rolls")},
         {},
         QStringLiteral("Print the classes of the school (or of --grade) that have students and "
                        "whose roll of the Hijri date of --date (today by default) was not taken, "
                        "one a line, then quit."),
         QStringLiteral("يطبع فصول المدرسة (أو فصول الصف --grade) التي فيها طلاب ولم يُرصد "
                        "غيابها في التاريخ الهجري --date (اليوم إن لم يُذكر)، فصلاً في كل سطر، ثم "
                        "ينتهي.")},
        {{QStringLiteral("no-absence")},
         {},
         QStringLiteral("Keep that nobody of the class of --grade and --class is absent on the "
                        "Hijri date of --date (today by default): its roll is taken. Then quit."),
         QStringLiteral("يحفظ أنه لا غائب في فصل الصف --grade والفصل --class في التاريخ الهجري "
                        "--date (اليوم إن لم يُذكر)، فيُعد غيابه مرصوداً. ثم ينتهي.")},
        {{QStringLiteral("step")},
         QStringLiteral("NAME"),
         QStringLiteral("The step of --letters, by its name (\"إنذار أول\"): the letters of "
                        "that step for every student who reached it."),
         QStringLiteral("مرحلة الأمر --letters باسمها (\"إنذار أول\"): خطابات تلك المرحلة لكل "
                        "من بلغها.")},
        {{QStringLiteral("again")},
         {},
         QStringLiteral("With --letters: make the letters that were sent before too."),
         QStringLiteral("مع --letters: يصدر الخطابات التي صدرت من قبل أيضاً.")},
        {{QStringLiteral("date")},
         QStringLiteral("DD/MM/YYYY"),
         QStringLiteral("The Hijri date of --follow-up and --letters: the current run of "
                        "absence ends on the last school day on or before it; today by default."),
         QStringLiteral("التاريخ الهجري للأمرين --follow-up و--letters: ينتهي الغياب المتصل "
                        "الحالي بآخر يوم دراسي فيه أو قبله؛ اليوم إن لم يُذكر."),
         true},
        {{QStringLiteral("out")},
         QStringLiteral("FILE"),
         QStringLiteral("The file --report, --absences or --follow-up writes: .pdf, .csv or "
                        ".xlsx; the PDF of --letters; the file --chart writes: .png or .pdf."),
         QStringLiteral(
             "الملف الذي يحفظ فيه --report أو --absences أو --follow-up: "
             "‎.pdf "
             "أو "
             "‎.csv أو ‎.xlsx؛ وملف PDF للأمر --letters؛ والملف الذي "
             "يحفظ "
             "فيه "
             "--chart: "
             "‎.png أو ‎.pdf.")},
    };
    return table;
}

// Tells the actions' code which values to pass through westernDigits(): true for term, grade or
// date, false for free text and file names such as reason and out, which must reach the command
// unchanged. A name that is in no row gives false, not an error.
bool takesNumber(const QString &name)
{
    const OptionText *o = find(name);
    return o && o->number;
}

// Makes the parser's option from its row, with all of the row's names, so a caller need only know
// one of them. The description is in the language of the locale at the time of the call. An empty
// defaultValue leaves the option without a default, and its value then reads as empty when it is
// not given.
QCommandLineOption option(const QString &name, const QString &defaultValue)
{
    const OptionText *o = find(name);
    // A missing row is a programming error, not a user's. Since addOptions() asks for the options
    // of all actions, it shows as soon as that parser is built, whatever the command line says,
    // and not only when somebody uses the option.
    if (!o)
        qFatal("option: no option \"%s\" in the table", qPrintable(name));
    return QCommandLineOption(o->names, arabicTexts() ? o->arabic : o->english, o->valueName,
                              defaultValue);
}

// Decides from the values passed in, without touching the environment, so a result can be worked
// out for any mix of settings. The first value that is not empty settles it, even if a later one
// is Arabic: with lcAll empty, lcMessages en_US.UTF-8 and lang ar_SA.UTF-8 the answer is false.
// With all three empty it is false as well, which means English.
bool arabicTexts(const QString &lcAll, const QString &lcMessages, const QString &lang)
{
    for (const QString &locale : {lcAll, lcMessages, lang}) {
        // The language part must be exactly ar, in small letters: ar and ar_EG.UTF-8 match, while
        // arz_EG gives arz and does not. An empty variable counts as one that is not set and
        // leaves the decision to the next.
        if (!locale.isEmpty())
            return language(locale) == QLatin1String("ar");
    }
    return false;
}

// Reads the variables afresh on each call and keeps nothing. The order of the arguments is the
// order of precedence, so swapping two of them would change which variable wins.
bool arabicTexts()
{
    return arabicTexts(qEnvironmentVariable("LC_ALL"), qEnvironmentVariable("LC_MESSAGES"),
                       qEnvironmentVariable("LANG"));
}

QString helpText(bool arabic)
{
    QString text = arabic ? QStringLiteral("الاستعمال: daily-absence [الخيارات]\n"
                                           "الغياب اليومي: سجل غياب طلاب المدرسة اليومي "
                                           "بالتاريخ الهجري (تقويم أم القرى).\n\n"
                                           "الخيارات:\n")
                          : QStringLiteral("Usage: daily-absence [options]\n"
                                           "Daily absence register: the daily record of a "
                                           "school's absent students, by Hijri date "
                                           "(Umm al-Qura calendar).\n\n"
                                           "Options:\n");
    // A first pass finds the longest left column, so that the second can start all descriptions in
    // the same place. The longest is "--reopen-period DD/MM/YYYY-DD/MM/YYYY" with 15 + 1 + 21 = 37
    // characters, so width becomes 37. A longer option name or value name moves the whole column
    // by itself.
    int width = 0;
    for (const OptionText &o : options())
        width = qMax(width, int(synopsis(o).size()));
    for (const OptionText &o : options()) {
        // Two spaces of indent, then the synopsis padded to width + 2, so that even the longest
        // keeps two spaces before its description. With width 37 the padded part is 39 characters:
        // "-h, --help" has 10 and gets 29 spaces, and descriptions begin after 41 characters. Each
        // option stays on one line, however long its text is.
        text += QStringLiteral("  ") + synopsis(o).leftJustified(width + 2) +
                (arabic ? o.arabic : o.english) + QLatin1Char('\n');
    }
    return text;
}

QString versionText(bool arabic)
{
    // The macro must expand to a string literal, as QStringLiteral accepts nothing else; a build
    // that does not define it stops at the #error near the top. The text ends its own line,
    // because printHelpOrVersion() adds no line break.
    const QString version = QStringLiteral(DAILY_ABSENCE_VERSION);
    return arabic ? QStringLiteral("الغياب اليومي (daily-absence)، الإصدار %1\n").arg(version)
                  : QStringLiteral("daily-absence %1 (Daily absence register)\n").arg(version);
}

// Expects the list to begin with the program's name, which the parser skips; without it the first
// option would be missed. It only classifies the command line and reports no error: anything that
// asks for neither help nor version is Run, even when it holds options that no row describes.
// Refusing those is left to whoever parses the line next.
Request request(const QStringList &arguments)
{
    QCommandLineParser parser;
    // The actions' options are added too, not just help and version, because the parser must know
    // which options take a value. In --reason -v the word -v is then the text of the reason and
    // the result is Run; if reason were unknown here, -v would be taken for the version. The
    // English text serves in any locale, since this parser prints nothing.
    for (const OptionText &o : options())
        parser.addOption(QCommandLineOption(o.names, o.english, o.valueName));
    // Options the window system takes (-platform, -reverse) are not known here and are
    // read as whole words, so that the "v" of "-reverse" is no -v.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    // The result is ignored on purpose: an option of the window system makes parse() return false,
    // yet the options it does know are still recorded, wherever they stand, and isSet() finds
    // them.
    parser.parse(arguments);
    // Help is tested first, so --help together with --version shows the help. Either of them wins
    // over an action: --report 5 --help prints the help and writes no report.
    if (parser.isSet(kHelp))
        return Request::Help;
    if (parser.isSet(kVersion))
        return Request::Version;
    return Request::Run;
}

// Returns true when a text was printed, after which the caller has nothing more to run, and false,
// with nothing written, when the program should go on. It works from plain argc and argv and needs
// no application object, so it can be called before one is made, and help then needs no screen.
bool printHelpOrVersion(int argc, char *argv[])
{
    QStringList arguments;
    // Starts at 0 and so keeps the program's name, which request() counts on finding in first
    // place.
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    QString text;
    switch (request(arguments)) {
    case Request::Run:
        return false;
    case Request::Help:
        text = helpText(arabicTexts());
        break;
    case Request::Version:
        text = versionText(arabicTexts());
        break;
    }
    // The text goes out as UTF-8, whatever encoding the locale names. The converted bytes are held
    // in a variable of their own because constData() points into them and must stay valid during
    // fwrite(). The length passed is that of the bytes, not of the characters: an Arabic letter
    // takes two bytes, so text.size() would cut the Arabic help short.
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    // Empties the buffer of stdout before returning, so the text is out even if the caller then
    // leaves the program without the usual clean-up.
    std::fflush(stdout);
    return true;
}

// Makes the tail of a message that lists what could have been chosen. It begins with an Arabic
// semicolon and a space, so it is meant to be joined directly to a sentence and not to stand
// alone. With two choices, code 1 named A and code 2 named B, the list part reads "1 A، 2 B", in
// the order of the vector.
QString choicesText(const QString &what, const QVector<core::stores::CodedName> &choices)
{
    // An empty list is said in words, so that the message does not end in a bare colon.
    if (choices.isEmpty())
        return QStringLiteral("؛ %1: لا شيء").arg(what);
    QStringList listed;
    for (const core::stores::CodedName &c : choices)
        listed << c.code + QLatin1Char(' ') + c.name;
    // Both texts are given to one arg() call, which puts them in together. With two calls in a
    // row, a %1 or %2 that happens to stand inside the first text would be taken for a place to
    // fill by the second.
    return QStringLiteral("؛ %1: %2").arg(what, listed.join(QStringLiteral("، ")));
}

} // namespace cli
