#include "cli/newschoolcommands.h"

#include "core/installation/installation.h"
#include "core/newinstall/newinstallation.h"
#include "core/schoolcalendar/weekcalendar.h"
#include "core/stores/schoolstore.h"

#include <QDir>
#include <QTextStream>

namespace newschool {

int newInstallationCommand(Installation &installation, const QStringList &schoolTexts,
                           QTextStream &out, QTextStream &err)
{
    QString error;
    if (!installation.readServerChoice(&error)) {
        err << error << Qt::endl;
        return 1;
    }
    if (installation.onServer()) {
        err << QStringLiteral("التثبيت الجديد يُكتب في مجلد بيانات: اذكر المجلد بالخيار "
                              "--data-dir، ثم انقله إلى الخادم بالأمر --move-to-server")
            << Qt::endl;
        return 1;
    }
    QVector<School> schools;
    for (const QString &text : schoolTexts) {
        School school;
        if (!newinstall::parseSchool(text, &school, &error)) {
            err << error << Qt::endl;
            return 1;
        }
        schools << school;
    }
    if (!newinstall::create(installation.dataDir(), schools, &error)) {
        err << error << Qt::endl;
        return 1;
    }
    out << QStringLiteral("كُتب تثبيت جديد في المجلد %1:")
               .arg(QDir::toNativeSeparators(installation.dataDir()))
        << Qt::endl;
    for (const QString &file : newinstall::filesOf(installation.dataDir(), schools))
        out << QStringLiteral("  ") << QDir::toNativeSeparators(file) << Qt::endl;
    out << QStringLiteral("ليفتح البرنامج عليه: ") << installation.commandLine({}) << Qt::endl;
    return 0;
}

int newCalendarCommand(Installation &installation, const CalendarRequest &request, QTextStream &out,
                       QTextStream &err)
{
    QString error;
    // The dates are checked before any store is opened.
    const auto ranges = [&](const QStringList &texts, QVector<weekcalendar::DayRange> *out) {
        for (const QString &text : texts) {
            weekcalendar::DayRange range;
            if (!weekcalendar::parseRange(text, &range, &error))
                return false;
            out->append(range);
        }
        return true;
    };
    QVector<weekcalendar::DayRange> terms, holidays;
    QVector<weekcalendar::Week> weeks;
    if (!ranges(request.terms, &terms) || !ranges(request.holidays, &holidays) ||
        !weekcalendar::makeWeeks(terms, holidays, &weeks, &error)) {
        err << error << QStringLiteral("، فلم يُكتب شيء") << Qt::endl;
        return 1;
    }

    StoreAddress address;
    int position = -1;
    if (!installation.open(&error) ||
        !installation.findSchool(request.school, &address, &position, &error)) {
        err << error << Qt::endl;
        return 1;
    }
    std::unique_ptr<SchoolStore> store =
        Installation::openSchool(address, Store::Mode::ReadWrite, &error);
    if (!store) {
        err << error << Qt::endl;
        return 1;
    }
    const StoreHealth health = store->checkAtOpening(installation.dataDir());
    if (!health.writable) {
        err << health.reason << Qt::endl;
        return 1;
    }
    QVector<schooldb::WeekRow> existing;
    if (!store->readWeeks(&existing, &error)) {
        err << QStringLiteral("تعذر قراءة تقويم الأسابيع من %1: %2")
                   .arg(store->address().displayName(), error)
            << Qt::endl;
        return 1;
    }
    if (!existing.isEmpty() && !request.replace) {
        err << QStringLiteral("في %1 تقويم أسابيع من %2 أسبوعاً، ولا يُستبدل إلا مع الخيار "
                              "--replace، فلم يُكتب شيء")
                   .arg(store->address().displayName())
                   .arg(existing.size())
            << Qt::endl;
        return 1;
    }

    out << QStringLiteral("الفصل\tالأسبوع\tمن الأحد\tإلى الخميس\tبجوار إجازة") << Qt::endl;
    QVector<schooldb::WeekRow> rows;
    for (const weekcalendar::Week &w : weeks) {
        out << w.term << '\t' << w.id << '\t' << weekcalendar::dateText(w.start) << '\t'
            << weekcalendar::dateText(w.end) << '\t'
            << (w.weekImport == 1   ? QStringLiteral("بعد إجازة")
                : w.weekImport == 2 ? QStringLiteral("قبل إجازة")
                                    : QStringLiteral("-"))
            << Qt::endl;
        schooldb::WeekRow row;
        row.startY = w.start.year;
        row.startM = w.start.month;
        row.startD = w.start.day;
        row.endY = w.end.year;
        row.endM = w.end.month;
        row.endD = w.end.day;
        row.id = w.id;
        row.termId = QString::number(w.term);
        row.weekImport = w.weekImport;
        rows.append(row);
    }
    bool damaged = false;
    if (!store->prepareWrite(installation.dataDir(), &damaged, &error)) {
        err << error << Qt::endl;
        return 1;
    }
    if (!store->replaceWeeks(rows, &error)) {
        err << QStringLiteral("تعذر كتابة تقويم الأسابيع في %1، ولم يتغير شيء: %2")
                   .arg(store->address().displayName(), error)
            << Qt::endl;
        return 1;
    }
    out << QStringLiteral("كُتب تقويم من %1 أسبوعاً في %2")
               .arg(rows.size())
               .arg(store->address().displayName())
        << Qt::endl;
    return 0;
}

} // namespace newschool
