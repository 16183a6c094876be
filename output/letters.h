#pragma once

#include "output/document.h"
#include "core/followup/followup.h"
#include "core/writing/letterswrite.h"
#include "core/stores/schoolheading.h"

#include <functional>

namespace output {

// The follow-up list as a document (PDF, CSV, XLSX): the school, the term, the date and
// the scope, then one row per student with his number, name, grade, class, days absent,
// without and with an accepted excuse, the longest and the current run, the last day
// absent, the highest step reached (and when its letter was sent) and a note naming the
// rows without a real date.
Document followUpList(const core::stores::SchoolHeading &school, const core::followup::List &list,
                      const QString &scope);

// One guardian's letter: what a page says, in order.
struct Letter
{
    QStringList school; // the school's name and office
    QString title;      // "إشعار ولي أمر الطالب: إنذار أول"
    QString date;       // "التاريخ: 12/05/1447 هـ الموافق 3/11/2025 م"
    QString student;    // the student's name
    QString number;
    QString grade, klass; // names
    QString text;         // the step's letter text
    QStringList days;     // each day absent: "الأحد 10/05/1447" (with its excuse, if any)
};

// The letter of one due letter of the list, dated letterDate (a day count).
Letter letterOf(const core::stores::SchoolHeading &school, const core::followup::List &list,
                const core::followup::LetterDue &due, long letterDate);

// Writes the letters into one A4 PDF, right to left, one page each (a letter too long
// for its page is drawn smaller). False with an Arabic message when the file cannot be
// written; nothing is left at path then.
bool writeLetters(const QVector<Letter> &letters, const QString &path, QString *error);

// The paper of the school's letters (core::writing::issueLettersStep issues them): the
// letters due it is given in one PDF at the path it is given, each dated with the day it
// is written. school and list must outlive it.
core::writing::LetterPaper letterPaper(const core::stores::SchoolHeading &school,
                                       const core::followup::List &list);

} // namespace output
