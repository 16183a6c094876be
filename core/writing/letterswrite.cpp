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
        const hijri::Date t = hijri::today();
        hijri::dayCountFromParts(t.year, t.month, t.day, &today);
        const registerlog::Stamp stamp = registerlog::stampNow();
        QVector<schooldb::LetterIssued> issued;
        issued.reserve(due.size());
        for (const followup::LetterDue &d : due)
            issued.append({list.lines.at(d.line).student.number, list.steps.at(d.step).name, d.term,
                           followup::dateText(today), stamp.at, stamp.desk});
        if (!paper(today, words))
            return false;
        QString recordWords;
        if (!school.recordLetters(issued, &recordWords)) {
            QFile::remove(path);
            *words =
                QStringLiteral("لم يُسجل إصدار الخطابات، فحُذف الملف %1:\n%2").arg(path, recordWords);
            return false;
        }
        return true;
    };
}

QString issueLettersFailure()
{
    return QStringLiteral("تعذر إصدار الخطابات من ملف %1");
}

} // namespace core::writing
