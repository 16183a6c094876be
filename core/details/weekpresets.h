#pragma once

#include "core/stores/schoolstore.h"

#include <QVector>

namespace details {

// One position to set in a detail drop-down; -1 clears the choice.
struct PresetStep
{
    int combo;    // the index in Combo3
    int position; // the position to set
};

// The week, term, excuse and reason presets for the roll date texts from the rows of
// week_code, in the order they are to be set (each one raises that drop-down's Click).
// Every row is examined and every matching week adds its steps, so the last one
// wins. A step that cannot be taken (a Null field, a week id beyond the list, a term
// beyond the list) is left out, as is every step for a date that cannot be built.
QVector<PresetStep> weekPresets(const QString &day, const QString &month, const QString &year,
                                const QVector<schooldb::WeekRow> &rows);

} // namespace details
