#pragma once

#include "core/followup/followup.h"
#include "core/writing/schoolwrite.h"

#include <functional>

namespace core::writing {

// Writes the letters due on paper, dated letterDate (a day count), into the file at path;
// false with an Arabic message, nothing left at path then.
using LetterPaper = std::function<bool(long letterDate, const QVector<followup::LetterDue> &due,
                                       const QString &path, QString *error)>;

// The step that issues the letters due, as one write of the school, each letter once: dated
// today; under the school's lock of letters, the letters another desk issued since the
// list was read are left out (unless due again, a second copy asked for); the rest are
// written on paper under a name of its own beside path, recorded as sent, and the paper
// takes path's name only once the record is committed. Should the record fail, the paper
// goes too. issued receives the letters issued (none when another desk issued them all).
// Its failures are worded whole (a paper that cannot be saved names the paper, not the
// school), so write() takes it with issueLettersFailure(). list and issued must outlive
// the step.
Step issueLettersStep(const followup::List &list, const QVector<followup::LetterDue> &due,
                      const QString &path, const LetterPaper &paper,
                      QVector<followup::LetterDue> *issued);

// write()'s what for the step: empty, the step's own words are the message.
QString issueLettersFailure();

} // namespace core::writing
