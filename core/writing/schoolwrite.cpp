/*
 * Runs one step against a school and sorts what happened into an Outcome, stopping before the step
 * when prepareWrite fails.
 */
#include "core/writing/schoolwrite.h"

#include "core/safekeeping/messages.h"
#include "core/stores/store.h"

namespace core::writing {

Result write(SchoolStore &school, const QString &what, const Step &step)
{
    Result result;
    if (!school.prepareWrite(&result.damaged, &result.message)) {
        result.outcome = Outcome::Refused;
        return result;
    }
    QString words;
    if (step(school, &words)) {
        result.outcome = Outcome::Saved;
        return result;
    }
    // Asked before the failure is called NotSaved: the step also returns false when the commit's
    // answer was lost, and its own words are then replaced by the general text.
    result.unknownCommit = school.unknownCommit();
    if (!result.unknownCommit.isEmpty()) {
        result.outcome = Outcome::Unknown;
        result.message = unknownCommitText();
        return result;
    }
    result.outcome = Outcome::NotSaved;
    result.message = what.isEmpty()
                         ? words
                         : safekeeping::failure(what, school.address(), words, school.dataDir());
    return result;
}

} // namespace core::writing
