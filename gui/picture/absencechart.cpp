#include "gui/picture/absencechart.h"

#include "core/schoolcalendar/weekcalendar.h"
#include "output/findabletext.h"

#include <QAreaSeries>
#include <QBarCategoryAxis>
#include <QBarSet>
#include <QBuffer>
#include <QChart>
#include <QChartView>
#include <QCoreApplication>
#include <QHorizontalBarSeries>
#include <QFontMetricsF>
#include <QImage>
#include <QLegendMarker>
#include <QLineSeries>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>
#include <QSet>
#include <QValueAxis>

#include <cmath>
#include <memory>

namespace gui::picture {

namespace {

const QColor kLine(0x1f, 0x6f, 0x8b);
const QColor kBar(0xc0, 0x39, 0x2b);
const QColor kHoliday(0xe4, 0xe4, 0xe4);
// The least space between two labels of points side by side, in pixels.
constexpr qreal kLabelGap = 4;

// A rate as the chart shows it: one decimal.
double shown(double rate)
{
    return std::round(rate * 10) / 10;
}

// The top of the rate axis: a fifth above the highest rate, in whole fives, at least 5%.
double axisTop(double highest)
{
    return std::max(5.0, std::ceil(highest * 1.2 / 5) * 5);
}

// A category axis refuses an empty label and one it has already; a label that is empty
// or comes again (the holidays' empty labels) gets invisible zero-width spaces until it
// is neither.
QStringList uniqueLabels(const QStringList &labels)
{
    QStringList out;
    for (QString label : labels) {
        while (label.isEmpty() || out.contains(label))
            label += QChar(0x200B);
        out << label;
    }
    return out;
}

QString classLabel(const core::absencerates::ClassRate &c)
{
    const QString grade =
        c.gradeName.isEmpty() ? QStringLiteral("الصف %1").arg(c.grade) : c.gradeName;
    if (c.klass.isEmpty())
        return grade;
    const QString klass =
        c.className.isEmpty() ? QStringLiteral("الفصل %1").arg(c.klass) : c.className;
    return grade + QStringLiteral(" - ") + klass;
}

QValueAxis *rateAxis(double highest)
{
    auto *axis = new QValueAxis;
    axis->setRange(0, axisTop(highest));
    axis->setLabelFormat(QStringLiteral("%g%"));
    axis->setTitleText(QStringLiteral("نسبة الغياب"));
    return axis;
}

void setTitles(QChart *chart, ChartKind kind, const core::absencerates::Picture &picture,
               const QString &school)
{
    QStringList under;
    if (!school.isEmpty())
        under << school.toHtmlEscaped();
    under << core::absencerates::termText(picture.term);
    under << QStringLiteral("حتى %1 هـ").arg(core::schoolcalendar::dateText(picture.today));
    // A school without students has no rate: "-", never 0 % or 100 %.
    under << (picture.students > 0
                  ? QStringLiteral("نسبة غياب المدرسة %1%").arg(shown(picture.rate()))
                  : QStringLiteral("نسبة غياب المدرسة -"));
    QString text = QStringLiteral("<b>%1</b><br><span style=\"font-size:11pt\">%2</span>")
                       .arg(chartTitle(kind), under.join(QStringLiteral(" — ")));
    chart->setTitle(text);
    QFont font = chart->titleFont();
    font.setPointSize(15);
    chart->setTitleFont(font);
}

QChart *classesChart(const core::absencerates::Picture &picture)
{
    auto *chart = new QChart;
    chart->legend()->hide();
    auto *set = new QBarSet(QStringLiteral("نسبة الغياب"));
    set->setColor(kBar);
    set->setLabelColor(Qt::white);
    // A horizontal bar chart stacks its categories from the bottom (and this Qt does not
    // reverse a category axis): the classes go in last first, so the first is on top.
    QStringList labels;
    double highest = 0;
    for (auto c = picture.classes.crbegin(); c != picture.classes.crend(); ++c) {
        set->append(shown(c->rate));
        labels << classLabel(*c);
        highest = std::max(highest, c->rate);
    }
    auto *series = new QHorizontalBarSeries;
    series->append(set);
    series->setBarWidth(0.7);
    series->setLabelsVisible(true);
    series->setLabelsFormat(QStringLiteral("@value%"));
    series->setLabelsPosition(QAbstractBarSeries::LabelsInsideBase);
    chart->addSeries(series);

    auto *classes = new QBarCategoryAxis;
    classes->append(uniqueLabels(labels));
    // The names on the right.
    chart->addAxis(classes, Qt::AlignRight);
    series->attachAxis(classes);
    // Bars grow from the right edge leftwards, as the page reads.
    QValueAxis *rates = rateAxis(highest);
    rates->setReverse(true);
    chart->addAxis(rates, Qt::AlignBottom);
    series->attachAxis(rates);
    return chart;
}

QChart *weeksChart(const core::absencerates::Picture &picture)
{
    auto *chart = new QChart;
    chart->legend()->hide(); // shown further down when there is a holidays' band
    // The first week on the right, time running leftwards: week i of the picture stands
    // at x = n - 1 - i (this Qt does not reverse a category axis).
    const int n = int(picture.weeks.size());
    const auto x = [n](int i) { return double(n - 1 - i); };
    QStringList labels;
    double highest = 0;
    for (int i = n - 1; i >= 0; --i) {
        const core::absencerates::WeekRate &w = picture.weeks.at(i);
        labels << core::absencerates::weekLabel(w, picture.term == 0);
        if (!w.holiday && w.schoolDays > 0)
            highest = std::max(highest, w.rate);
    }
    const double top = axisTop(highest);
    auto *weeks = new QBarCategoryAxis;
    weeks->append(uniqueLabels(labels));
    // A year of both terms has twice the weeks, each named with its term ("ف1 أ3"): its
    // labels stand upright, read from below, each as wide as its line is high, in a
    // smaller type so that the tall lines of the Arabic letters fit a week's place.
    if (picture.term == 0) {
        weeks->setLabelsAngle(-90);
        QFont small = weeks->labelsFont();
        small.setPointSizeF(7);
        weeks->setLabelsFont(small);
    }
    weeks->setTitleText(QStringLiteral("الأسبوع الدراسي"));
    chart->addAxis(weeks, Qt::AlignBottom);
    auto *rates = new QValueAxis;
    rates->setRange(0, top);
    rates->setLabelFormat(QStringLiteral("%g%"));
    rates->setTitleText(QStringLiteral("نسبة الغياب"));
    chart->addAxis(rates, Qt::AlignRight);

    const auto attach = [&](QAbstractSeries *series) {
        chart->addSeries(series);
        series->attachAxis(weeks);
        series->attachAxis(rates);
    };
    // A grey band over each run of holiday weeks; the legend names the first (the others
    // are the same grey).
    QAreaSeries *firstBand = nullptr;
    for (int i = 0; i < n; ++i) {
        if (!picture.weeks.at(i).holiday)
            continue;
        int last = i;
        while (last + 1 < n && picture.weeks.at(last + 1).holiday)
            ++last;
        // The band owns its edges (an area series does not take them).
        auto *band = new QAreaSeries;
        auto *upper = new QLineSeries(band);
        auto *lower = new QLineSeries(band);
        upper->append(x(i) + 0.5, top);
        upper->append(x(last) - 0.5, top);
        lower->append(x(i) + 0.5, 0);
        lower->append(x(last) - 0.5, 0);
        band->setUpperSeries(upper);
        band->setLowerSeries(lower);
        band->setName(QStringLiteral("إجازة"));
        band->setBrush(kHoliday);
        band->setPen(Qt::NoPen);
        attach(band);
        if (!firstBand)
            firstBand = band;
        i = last;
    }
    // One line for each run of weeks that have school days so far: a holiday, or the
    // weeks still to come, break it.
    QLineSeries *line = nullptr;
    QSet<QLineSeries *> lines;
    for (int i = 0; i < n; ++i) {
        const core::absencerates::WeekRate &w = picture.weeks.at(i);
        if (w.holiday || w.schoolDays == 0) {
            line = nullptr;
            continue;
        }
        if (!line) {
            line = new QLineSeries;
            QPen pen(kLine);
            pen.setWidth(3);
            line->setPen(pen);
            line->setPointsVisible(true);
            line->setPointLabelsVisible(true);
            line->setPointLabelsFormat(QStringLiteral("@yPoint%"));
            line->setPointLabelsClipping(false);
            attach(line);
        }
        line->append(x(i), shown(w.rate));
        lines.insert(line);
    }
    if (firstBand) {
        chart->legend()->show();
        chart->legend()->setAlignment(Qt::AlignTop);
        for (QLegendMarker *marker : chart->legend()->markers())
            marker->setVisible(marker->series() == firstBand);
    }
    // Each point's rate above it only while the points stand far enough apart for the
    // labels not to run into each other ("0.2%0.2%"): the window may be small, and a
    // year of both terms has many weeks.
    QObject::connect(chart, &QChart::plotAreaChanged, chart, [lines, n](const QRectF &plot) {
        const qreal room = plot.width() / std::max(1, n);
        for (QLineSeries *line : lines) {
            const QFontMetricsF metrics(line->pointLabelsFont());
            qreal widest = 0;
            for (const QPointF &point : line->points()) {
                widest = std::max(widest, metrics.horizontalAdvance(QString::number(point.y()) +
                                                                    QLatin1Char('%')));
            }
            line->setPointLabelsVisible(widest + kLabelGap <= room);
        }
    });
    return chart;
}

} // namespace

bool chartKindFromName(const QString &name, ChartKind *kind)
{
    if (name == QLatin1String("classes"))
        *kind = ChartKind::Classes;
    else if (name == QLatin1String("weeks"))
        *kind = ChartKind::Weeks;
    else
        return false;
    return true;
}

QString chartTitle(ChartKind kind)
{
    return kind == ChartKind::Classes ? QStringLiteral("نسبة الغياب في كل فصل")
                                      : QStringLiteral("نسبة غياب المدرسة في كل أسبوع دراسي");
}

QChart *makeChart(ChartKind kind, const core::absencerates::Picture &picture, const QString &school)
{
    QChart *chart = kind == ChartKind::Classes ? classesChart(picture) : weeksChart(picture);
    chart->setAnimationOptions(QChart::NoAnimation);
    chart->setBackgroundRoundness(0);
    // Room on the right for the rate axis's turned title.
    chart->setMargins(QMargins(12, 8, 28, 8));
    setTitles(chart, kind, picture, school);
    return chart;
}

QSize chartFileSize(ChartKind kind, const core::absencerates::Picture &picture)
{
    if (kind == ChartKind::Weeks)
        return QSize(1100, 560);
    return QSize(1100, std::max(480, 120 + 26 * int(picture.classes.size())));
}

bool saveChart(ChartKind kind, const core::absencerates::Picture &picture, const QString &school,
               const QString &file, QString *error)
{
    const bool pdf = file.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive);
    if (!pdf && !file.endsWith(QLatin1String(".png"), Qt::CaseInsensitive)) {
        *error = QStringLiteral("يُحفظ الرسم في ملف PNG أو PDF (ينتهي اسمه بـ .png أو .pdf): %1")
                     .arg(file);
        return false;
    }
    const QSize size = chartFileSize(kind, picture);
    QChartView view(makeChart(kind, picture, school));
    view.setRenderHint(QPainter::Antialiasing);
    view.setFrameShape(QFrame::NoFrame);
    view.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view.resize(size);
    // Laid out as on a screen, without showing it on one.
    view.setAttribute(Qt::WA_DontShowOnScreen);
    view.show();
    QCoreApplication::processEvents();

    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly)) {
        *error = QStringLiteral("تعذر كتابة الملف %1\n%2").arg(file, out.errorString());
        return false;
    }
    if (pdf) {
        QBuffer written;
        written.open(QIODevice::WriteOnly);
        {
            QPdfWriter writer(&written);
            writer.setTitle(chartTitle(kind));
            writer.setCreator(QStringLiteral("daily-absence"));
            // One point of the page for each pixel of the picture.
            writer.setResolution(72);
            writer.setPageSize(
                QPageSize(QSizeF(size), QPageSize::Point, QString(), QPageSize::ExactMatch));
            writer.setPageMargins(QMarginsF(0, 0, 0, 0));
            QPainter painter(&writer);
            view.render(&painter, QRectF(QPointF(0, 0), QSizeF(size)));
        }
        const QByteArray bytes = output::withFindableText(written.data());
        if (out.write(bytes) != bytes.size()) {
            *error = QStringLiteral("تعذر كتابة الملف %1\n%2").arg(file, out.errorString());
            return false;
        }
    } else {
        QImage image(size, QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        view.render(&painter);
        painter.end();
        if (!image.save(&out, "PNG")) {
            *error = QStringLiteral("تعذر كتابة الملف %1").arg(file);
            return false;
        }
    }
    if (!out.commit()) {
        *error = QStringLiteral("تعذر كتابة الملف %1\n%2").arg(file, out.errorString());
        return false;
    }
    return true;
}

} // namespace gui::picture
