#pragma once

#include "core/followup/followup.h"
#include "core/writing/schoolwrite.h"

#include <functional>

namespace core::writing {

// Writes the letters on paper, dated letterDate (a day count), into the file at path;
// false with an Arabic message, nothing left at path then.
using LetterPaper = std::function<bool(long letterDate, QString *error)>;

// The step that issues the letters due, as one write of the school: dated today, written
// on paper first (a record of letters never printed would keep them from being made
// again), then recorded as sent; should the record fail, the paper at path goes too. Its
// failures are worded whole (a paper that cannot be saved names the paper, not the
// school), so write() takes it with issueLettersFailure(). list must outlive the step.
Step issueLettersStep(const followup::List &list, const QVector<followup::LetterDue> &due,
                      const QString &path, const LetterPaper &paper);

// write()'s what for the step: empty, the step's own words are the message.
QString issueLettersFailure();

} // namespace core::writing
