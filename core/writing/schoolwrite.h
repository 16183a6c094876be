#pragma once

#include "core/stores/schoolstore.h"

#include <QString>

#include <functional>

namespace core::writing {

// What became of a write.
enum class Outcome {
    Saved,    // the step committed
    Refused,  // nothing was tried: the school may not be written, or its day's backup failed
    NotSaved, // the step failed and changed nothing (or, for steps that keep what they did
              // before a failure, what its message says)
    Unknown,  // a server's COMMIT was sent and its answer lost with the connection
};

struct Result
{
    Outcome outcome = Outcome::Refused;
    // The whole message for the user when the write was not saved: what could not be
    // done and in which store, the next step, the store's words.
    QString message;
    // The store was found damaged by the day's check: it is read-only from now on.
    bool damaged = false;
    // For Outcome::Unknown: the transaction's number, to ask the server about it later.
    QString unknownCommit;

    bool saved() const { return outcome == Outcome::Saved; }
};

// A step that writes to the school: all or nothing in its own transaction (the school
// store's write steps are), false with the store's words.
using Step = std::function<bool(SchoolStore &school, QString *storeWords)>;

// The one way the program writes to a school: refused when the school may not be written
// (the checks of its opening, or of the whole file behind it, failed); then the day's check
// and backup before the first write of the day; then the step, and its outcome as it is:
// saved, not saved with the message made of what (its %1 is the store's name) and the
// store's words (the step's words alone when what is empty: a step that words its own
// failures whole), or unknown when the commit's answer was lost.
Result write(SchoolStore &school, const QString &what, const Step &step);

} // namespace core::writing
