/*
 * Loads the list of schools from MAR1 in one forward pass, and leaves the caller's vector either
 * complete or, on every failure, empty with the reason in error, which must not be null.
 */
#include "core/stores/settingsstore.h"

#include "core/stores/numbers.h"
#include "core/stores/store.h"

#include <QSqlQuery>
#include <QSqlRecord>

namespace core {

bool readSchools(Store &settings, QVector<School> *schools, QString *error)
{
    schools->clear();
    QSqlQuery q(settings.db());
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral("SELECT * FROM MAR1"))) {
        *error = queryErrorText(q);
        return false;
    }
    // SELECT * promises no column order, so positions are looked up by name; indexOf gives -1 for
    // an absent field.
    const int nameField = q.record().indexOf(QStringLiteral("mar1"));
    const int codeField = q.record().indexOf(QStringLiteral("code"));
    if (nameField < 0 || codeField < 0) {
        *error = QStringLiteral("MAR1: الحقل %1 غير موجود")
                     .arg(nameField < 0 ? QStringLiteral("mar1") : QStringLiteral("code"));
        return false;
    }
    while (q.next()) {
        School school;
        if (!stores::readAsText(q.value(nameField), &school.name) ||
            !stores::readAsText(q.value(codeField), &school.code)) {
            *error = QStringLiteral("MAR1: قيمة فارغة (Null) في اسم مدرسة أو رمزها");
            schools->clear();
            return false;
        }
        schools->append(school);
    }
    // next() returns false both after the last row and on a failed fetch. Without this check a
    // read cut off midway would pass for a shorter list.
    if (q.lastError().isValid()) {
        *error = queryErrorText(q);
        schools->clear();
        return false;
    }
    return true;
}

} // namespace core
