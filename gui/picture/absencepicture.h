#pragma once

#include "core/absencerates/absencerates.h"
#include "gui/picture/absencechart.h"

#include <QDialog>

class QChartView;
class QComboBox;
class QLabel;
class QPushButton;
namespace core {
class Register;
}

namespace gui {

// The window "صورة الغياب": the chart of the classes or of the weeks for the term chosen,
// read from the register's school up to today, and saved as PNG or PDF.
class AbsencePicture : public QDialog
{
    Q_OBJECT

public:
    AbsencePicture(core::Register &reg, QWidget *parent = nullptr);

    // Reads the rates of the chosen term and draws the chosen chart. False with the
    // message (shown in the error box by the window's own controls, not here).
    bool load(QString *error);
    // Saves the chart shown into file (.png or .pdf); false with the message.
    bool saveTo(const QString &file, QString *error) const;
    // The rates drawn.
    const core::absencerates::Picture &picture() const { return m_picture; }
    picture::ChartKind kind() const;

    QComboBox *ChartKind;
    QComboBox *ChartTerm;
    QChartView *ChartView;
    QLabel *ChartNote;
    QPushButton *SaveChart;
    QPushButton *CloseChart;

private:
    void redraw();
    void reload();
    void save();

    core::Register &m_register;
    core::absencerates::Picture m_picture;
    QString m_school;
};

} // namespace gui
