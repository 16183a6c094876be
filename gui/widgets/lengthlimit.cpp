#include "gui/widgets/lengthlimit.h"

namespace gui {

LengthLimit::LengthLimit(int limit, std::function<void()> refused, QObject *parent)
    : QValidator(parent), m_limit(limit), m_refused(std::move(refused))
{}

QValidator::State LengthLimit::validate(QString &input, int &pos) const
{
    Q_UNUSED(pos)
    if (input.size() <= m_limit)
        return Acceptable;
    // The box goes back to the text it had before this change.
    if (m_refused)
        m_refused();
    return Invalid;
}

} // namespace gui
