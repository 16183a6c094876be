#include "core/writing/letterswrite.h"

#include "core/details/hijricalendar.h"
#include "core/stores/registerlog.h"

#include <QFile>

namespace core::writing {

Step issueLettersStep(const followup::List &list, const QVector<followup::LetterDue> &due,
                      const QString &path, const LetterPaper &paper)
{
    return [&list, due, path, paper](SchoolStore &school, QString *words) {
        long today = 0;
        const details::Date t = details::today();
        details::dayCountFromParts(t.year, t.month, t.day, &today);
        const stores::Stamp stamp = stores::stampNow();
        QVector<stores::LetterIssued> issued;
        issued.reserve(due.size());
        for (const followup::LetterDue &d : due)
            issued.append({list.lines.at(d.line).student.number, list.steps.at(d.step).name, d.term,
                           followup::dateText(today), stamp.at, stamp.desk});
        if (!paper(today, words))
            return false;
        QString recordWords;
        if (!school.recordLetters(issued, &recordWords)) {
            QFile::remove(path);
            *words = QStringLiteral("لم يُسجل إصدار الخطابات في %1، فحُذف الملف %2:\n%3")
                         .arg(school.address().displayName(), path, recordWords);
            return false;
        }
        return true;
    };
}

QString issueLettersFailure()
{
    return QString();
}

} // namespace core::writing
