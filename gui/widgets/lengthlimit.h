#pragma once

#include <QValidator>

#include <functional>

namespace gui {

// Keeps a box's text within a number of characters by refusing the change that would
// pass it, whole: a pasted or dropped text too long for the room left is not cut to
// fit, it does not go in at all, as a typed character beyond the limit does not.
// Each refusal calls the notice given, so the user is told why nothing happened.
class LengthLimit : public QValidator
{
public:
    LengthLimit(int limit, std::function<void()> refused, QObject *parent);

    int limit() const { return m_limit; }
    void setLimit(int limit) { m_limit = limit; }

    State validate(QString &input, int &pos) const override;

private:
    int m_limit;
    std::function<void()> m_refused;
};

} // namespace gui
