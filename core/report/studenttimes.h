#pragma once

#include "core/stores/enrolment.h"
#include "core/stores/notices.h"

#include <QStringList>
#include <QVector>

namespace core::report {

// What a student's report says of him over time, one line each: when he joined and
// left the school ("التحق بالمدرسة يوم 05/03/1447، وانتقل منها يوم 20/06/1447"), then each
// notice of absences known ahead with its span, excuse and reason. Empty when there is
// none of them.
QStringList studentTimes(const stores::Enrolment &enrolment,
                         const QVector<stores::Notice> &notices);

// A notice as its lists give it: "05/03/1447-07/03/1447، العذر مقبول: سفر".
QString noticeText(const stores::Notice &notice);

// The line of the joined and left dates alone; empty when neither is set.
QString enrolmentLine(const stores::Enrolment &enrolment);

} // namespace core::report
