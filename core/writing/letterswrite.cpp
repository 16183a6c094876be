/*
 * Builds the step that write() runs to issue guardians' letters. The step makes a record of each
 * due letter, hands the records and a paper-writing callback to the school's issueLettersOnce, and
 * then settles which file name the paper ends up under, by whether the record committed, failed or
 * is in doubt.
 */
#include "core/writing/letterswrite.h"

#include "core/details/hijricalendar.h"
#include "core/stores/registerlog.h"

#include <QFile>

namespace core::writing {

Step issueLettersStep(const followup::List &list, const QVector<followup::LetterDue> &due,
                      const QString &path, const LetterPaper &paper,
                      QVector<followup::LetterDue> *issued)
{
    // list is held by reference and issued as a pointer, while due, path and paper are copied into
    // the step.
    return [&list, due, path, paper, issued](SchoolStore &school, QString *words) {
        issued->clear();
        long today = 0;
        const details::Date t = details::today();
        details::dayCountFromParts(t.year, t.month, t.day, &today);
        const stores::Stamp stamp = stores::stampNow();
        QVector<stores::LetterIssued> letters;
        // letters, again and due run in parallel: index i is the same letter in all three, and the
        // indexes in kept rely on that.
        QVector<bool> again;
        letters.reserve(due.size());
        for (const followup::LetterDue &d : due) {
            letters.append({list.lines.at(d.line).student.number, list.steps.at(d.step).name,
                            d.term, followup::dateText(today), stamp.at, stamp.desk});
            again.append(d.again);
        }
        // The paper is written under a name of its own: a desk stopped before the record
        // commits leaves no finished paper of letters that were never recorded.
        const QString part = path + QStringLiteral(".part");
        // Both outlive the callback, so the failure branch can tell a paper that could not be
        // written from a record that failed for another reason.
        bool paperWritten = false;
        QString paperWords;
        const auto writePaper = [&](const QVector<int> &kept, QString *error) {
            QVector<followup::LetterDue> keptDue;
            for (int i : kept)
                keptDue.append(due.at(i));
            paperWritten = paper(today, keptDue, part, &paperWords);
            // The paper's words name the file the user chose, not its name while written.
            paperWords.replace(part, path);
            if (!paperWritten)
                *error = paperWords;
            return paperWritten;
        };
        QVector<int> kept;
        QString recordWords;
        if (!school.issueLettersOnce(letters, again, writePaper, &kept, &recordWords)) {
            if (!school.unknownCommit().isEmpty()) {
                // Perhaps recorded: the paper keeps its name, as the letters may be sent.
                QFile::remove(path);
                QFile::rename(part, path);
                *words = recordWords;
                return false;
            }
            QFile::remove(part);
            *words = !paperWritten && !paperWords.isEmpty()
                         ? paperWords
                         : QStringLiteral("لم يُسجل إصدار الخطابات في %1، فلم يُحفظ الملف %2:\n%3")
                               .arg(school.address().shownName(), path, recordWords);
            return false;
        }
        for (int i : std::as_const(kept))
            issued->append(due.at(i));
        // Nothing was kept: the step succeeds with issued empty, and a file already at path is
        // left alone.
        if (kept.isEmpty())
            return true;
        // QFile::rename does not overwrite, so an older file at path has to go first.
        QFile::remove(path);
        if (!QFile::rename(part, path)) {
            *words = QStringLiteral("سُجل إصدار الخطابات، وتعذر حفظ ملفها باسم %1؛ هي في الملف %2")
                         .arg(path, part);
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
