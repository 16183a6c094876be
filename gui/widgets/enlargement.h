#pragma once

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSettings>
#include <QVector>

class QWidget;

namespace gui {

// Lets a window whose controls stand at fixed places be enlarged by the user. Its
// default size is its smallest; the extra width and height go in along a few lines
// across the window, so that a control a line runs through grows (a list, the report's
// grid) and a control beyond the line moves with it, keeping the layout as it was
// drawn. The size the window is left at is remembered (usersettings) and given back at
// its next opening, never smaller than the default.
class Enlargement : public QObject
{
public:
    // A line across the window, at a distance in twips from the window's left (for the
    // width) or top (for the height), and the share of the extra size that goes in there.
    struct Line
    {
        int twips;
        double share;
    };

    // Takes the window's current size as its default and the current places of its
    // controls as theirs; columns take the extra width, rows the extra height (the
    // shares of each add up to 1). The size is remembered under key.
    Enlargement(QWidget *window, const QString &key, QVector<Line> columns, QVector<Line> rows);

    QSize defaultSize() const { return m_default; }

    // The control keeps its size where a line runs through it, and moves as its middle
    // does (a small box beside a long heading).
    void keepSize(QWidget *widget);

    // The control's place at the default size is now rect (a control placed again after
    // the window was made); it is put there, moved for the window's current size.
    void setPlace(QWidget *widget, const QRect &rect);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Moves and sizes every control for the window's current size.
    void place();

    QWidget *m_window;
    QString m_key;
    QSize m_default;
    QVector<Line> m_columns, m_rows;
    QVector<QPair<QPointer<QWidget>, QRect>> m_places;
    QVector<QWidget *> m_keptSize;
    QSettings m_settings;
};

} // namespace gui
