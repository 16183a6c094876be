/*
 * Shows a school's absence rates as a chart in a dialog and saves that chart to a file. The
 * constructor only builds the controls; load must run once before there are rates to draw. It
 * reads the rates of the chosen term into m_picture, and redraw and saveTo both work from that
 * copy, so a saved file holds the rates on screen even if the register has changed since.
 */
#include "gui/picture/absencepicture.h"

#include "core/details/hijricalendar.h"
#include "core/session/register.h"
#include "gui/widgets/cuttext.h"
#include "gui/widgets/errorbox.h"
#include "gui/widgets/outputmenu.h"

#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace gui {

AbsencePicture::AbsencePicture(core::Register &reg, QWidget *parent)
    : QDialog(parent), m_register(reg)
{
    setObjectName(QStringLiteral("AbsencePicture"));
    setWindowTitle(QStringLiteral("صورة الغياب"));
    setLayoutDirection(Qt::RightToLeft);

    ChartKind = new QComboBox(this);
    ChartKind->setObjectName(QStringLiteral("ChartKind"));
    ChartKind->addItems(
        {QStringLiteral("نسبة الغياب في كل فصل"), QStringLiteral("نسبة الغياب في كل أسبوع دراسي")});
    ChartTerm = new QComboBox(this);
    ChartTerm->setObjectName(QStringLiteral("ChartTerm"));
    // The items are added in term order, so an item's index is its term number: load passes the
    // index to the register as the term, and reload sets the index from m_picture.term. An item
    // put before these would break both.
    for (int term = 0; term <= 2; ++term)
        ChartTerm->addItem(core::absencerates::termText(term));
    widgets::fitDropDown(ChartKind);
    widgets::fitDropDown(ChartTerm);
    SaveChart = new QPushButton(QStringLiteral("حفظ الرسم…"), this);
    SaveChart->setObjectName(QStringLiteral("SaveChart"));
    CloseChart = new QPushButton(QStringLiteral("إغلاق"), this);
    CloseChart->setObjectName(QStringLiteral("CloseChart"));

    ChartView = new QChartView(this);
    ChartView->setObjectName(QStringLiteral("ChartView"));
    ChartView->setRenderHint(QPainter::Antialiasing);
    // At least as large as a saved chart of the weeks, whose labels need that room.
    ChartView->setMinimumSize(picture::chartFileSize(picture::ChartKind::Weeks, {}));
    ChartNote = new QLabel(this);
    ChartNote->setObjectName(QStringLiteral("ChartNote"));
    ChartNote->setWordWrap(true);

    auto *top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("الرسم"), this));
    top->addWidget(ChartKind);
    top->addSpacing(16);
    top->addWidget(new QLabel(QStringLiteral("الفصل الدراسي"), this));
    top->addWidget(ChartTerm);
    top->addStretch();
    top->addWidget(SaveChart);
    top->addWidget(CloseChart);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(ChartView, 1);
    layout->addWidget(ChartNote);

    // Another kind of chart is drawn from the rates already held, while another term needs a new
    // read. The activated signal comes only from the user's choice, so the setCurrentIndex in
    // reload does not start a second read.
    connect(ChartKind, &QComboBox::activated, this, [this] { redraw(); });
    connect(ChartTerm, &QComboBox::activated, this, [this] { reload(); });
    connect(SaveChart, &QPushButton::clicked, this, [this] { save(); });
    connect(CloseChart, &QPushButton::clicked, this, &QDialog::reject);
}

picture::ChartKind AbsencePicture::kind() const
{
    // Follows the order of the items added in the constructor: index 1 is the weeks, and any other
    // index, -1 included, gives the classes.
    return ChartKind->currentIndex() == 1 ? picture::ChartKind::Weeks : picture::ChartKind::Classes;
}

bool AbsencePicture::load(QString *error)
{
    core::stores::SchoolHeading heading;
    if (!m_register.readSchoolHeading(&heading, error))
        return false;
    m_school = heading.name;
    const core::details::Date today = core::details::today();
    long todayCount = 0;
    core::details::dayCountFromParts(today.year, today.month, today.day, &todayCount);
    core::absencerates::Picture picture;
    // With nothing selected the index is -1, which qMax turns into term 0. The rates go into a
    // local picture first, so a failed read leaves m_picture and the chart drawn from it as they
    // were.
    if (!m_register.readAbsenceRates(qMax(0, ChartTerm->currentIndex()), todayCount, &picture,
                                     error))
        return false;
    m_picture = picture;
    redraw();
    return true;
}

void AbsencePicture::redraw()
{
    QChart *old = ChartView->chart();
    ChartView->setChart(picture::makeChart(kind(), m_picture, m_school));
    // setChart hands the previous chart back to the caller, so it is deleted here, and only after
    // the view has let go of it.
    delete old;
    ChartNote->setText(core::absencerates::uncountedNote(m_picture));
}

void AbsencePicture::reload()
{
    QString error;
    if (load(&error))
        return;
    // The chart shown stays that of the term it was read for.
    ChartTerm->setCurrentIndex(m_picture.term);
    widgets::showError(this, error);
}

bool AbsencePicture::saveTo(const QString &file, QString *error) const
{
    // Draws the chart anew for the file instead of copying the view, so the window's size has no
    // effect on it.
    return picture::saveChart(kind(), m_picture, m_school, file, error);
}

void AbsencePicture::save()
{
    const QString file =
        widgets::chooseSaveFile(this, QStringLiteral("صورة الغياب"), QStringLiteral("png"),
                                QStringLiteral("صورة PNG (*.png);;ملف PDF (*.pdf)"));
    // An empty name means no file was chosen, which is not an error.
    if (file.isEmpty())
        return;
    QString error;
    if (!saveTo(file, &error))
        widgets::showError(this, error);
}

} // namespace gui
