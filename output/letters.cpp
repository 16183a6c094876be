/*
 * Turns a follow-up list of absent students into paper: followUpList lays the whole list out as a
 * table Document, and the other functions make letters to guardians as one PDF. For the letters,
 * letterPaper hands out a function that runs letterOf on each due entry and passes the results to
 * writeLetters. There letterDocument sets each letter as rich text, which is painted onto its own
 * page in memory. The finished bytes go through withFindableText before they reach the disk, so
 * the PDF must be complete by then.
 */
#include "output/letters.h"

#include "output/documents.h"
#include "output/findabletext.h"
#include "core/details/hijricalendar.h"
#include "core/stores/registerlog.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QDate>
#include <QFile>
#include <QFont>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>

#include <algorithm>
#include <memory>

namespace output {

namespace {

// The families are tried in order, so a machine without the first Arabic font falls back to the
// next one.
QFont letterFont(qreal points, bool bold = false)
{
    QFont font;
    font.setFamilies({QStringLiteral("Noto Naskh Arabic"), QStringLiteral("Noto Sans Arabic"),
                      QStringLiteral("DejaVu Sans")});
    font.setPointSizeF(points);
    font.setBold(bold);
    return font;
}

// In a right-to-left paragraph Qt swaps left and right; AlignAbsolute stops that, so AlignRight
// here means the right edge of the paper and AlignLeft the left edge.
QTextBlockFormat block(Qt::Alignment alignment = Qt::AlignRight, qreal above = 0)
{
    QTextBlockFormat format;
    format.setLayoutDirection(Qt::RightToLeft);
    format.setAlignment(alignment | Qt::AlignAbsolute);
    format.setTopMargin(above);
    return format;
}

void addBlock(QTextCursor &cursor, const QString &text, const QFont &font, bool first,
              Qt::Alignment alignment = Qt::AlignRight, qreal above = 0)
{
    // A new document already holds one empty block. The first paragraph formats that block, since
    // inserting another would leave a blank line at the top of the letter.
    if (first)
        cursor.setBlockFormat(block(alignment, above));
    else
        cursor.insertBlock(block(alignment, above));
    QTextCharFormat chars;
    chars.setFont(font);
    QString shown = text;
    // Keeps a label's colon with the label when a number follows it.
    shown.replace(QStringLiteral(": "), QStringLiteral(":\u200F "));
    cursor.insertText(shown, chars);
}

// The days absent in a table of four columns, read right to left and down.
void addDays(QTextCursor &cursor, const QStringList &days)
{
    constexpr int columns = 4;
    // Rounds up, so a part-filled last row still counts: 9 days give (9 + 3) / 4 = 3 rows. With no
    // days the result is 0 and no table is made.
    const int rows = int((days.size() + columns - 1) / columns);
    if (rows == 0)
        return;
    QTextTableFormat format;
    format.setLayoutDirection(Qt::RightToLeft);
    format.setBorder(0.5);
    format.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
    format.setCellPadding(2);
    format.setCellSpacing(0);
    format.setAlignment(Qt::AlignRight | Qt::AlignAbsolute);
    format.setWidth(QTextLength(QTextLength::PercentageLength, 100));
    format.setColumnWidthConstraints(
        QVector<QTextLength>(columns, QTextLength(QTextLength::PercentageLength, 100.0 / columns)));
    QTextTable *table = cursor.insertTable(rows, columns, format);
    QTextCharFormat chars;
    chars.setFont(letterFont(10));
    // Day i goes to row i / 4, counted from the right: day 5 lands in row 1, column 4 - 1 - 1 = 2,
    // second from the right. Cells left over in the last row stay empty at its left end.
    for (int i = 0; i < days.size(); ++i) {
        // Qt lays a table out left to right whatever its direction: the first day goes
        // into the last column, the rightmost.
        QTextCursor cell =
            table->cellAt(i / columns, columns - 1 - i % columns).firstCursorPosition();
        cell.setBlockFormat(block(Qt::AlignHCenter));
        cell.insertText(days.at(i), chars);
    }
    // insertTable leaves the cursor in the first cell. Moving it to the end of the document puts
    // the paragraphs that follow below the table instead of inside it.
    cursor.movePosition(QTextCursor::End);
}

// Builds one letter from top to bottom at the given width, in the device's pixels. The caller owns
// the document returned.
QTextDocument *letterDocument(const Letter &l, QPagedPaintDevice *device, qreal width)
{
    auto *doc = new QTextDocument;
    // Set before any text is laid out, so that point sizes are measured at the resolution of the
    // PDF and not of the screen; the height that writeLetters compares with the page depends on
    // it.
    doc->documentLayout()->setPaintDevice(device);
    doc->setDocumentMargin(0);
    doc->setTextWidth(width);
    QTextOption option = doc->defaultTextOption();
    option.setTextDirection(Qt::RightToLeft);
    option.setWrapMode(QTextOption::WordWrap);
    doc->setDefaultTextOption(option);
    QTextCursor cursor(doc);
    // Groups the insertions into one edit, so the layout is not updated after each paragraph.
    cursor.beginEditBlock();
    bool first = true;
    for (const QString &line : l.school) {
        addBlock(cursor, line, letterFont(13, true), first);
        first = false;
    }
    // When the school has no heading lines, the date takes the document's first block and needs no
    // space above it.
    addBlock(cursor, l.date, letterFont(11), first, Qt::AlignLeft, first ? 0 : 6);
    addBlock(cursor, l.title, letterFont(17, true), false, Qt::AlignHCenter, 24);
    addBlock(cursor, QStringLiteral("المكرّم ولي أمر الطالب: %1      حفظه الله").arg(l.student),
             letterFont(13, true), false, Qt::AlignRight, 24);
    // The three values are filled in by a single arg call, so a percent sign and digit inside one
    // of them is not taken for a placeholder.
    addBlock(cursor,
             QStringLiteral("رقم الطالب: %1      الصف: %2      الفصل: %3")
                 .arg(l.number, l.grade, l.klass),
             letterFont(12), false, Qt::AlignRight, 6);
    addBlock(cursor, QStringLiteral("السلام عليكم ورحمة الله وبركاته، وبعد:"), letterFont(12),
             false, Qt::AlignRight, 18);
    addBlock(cursor, l.text, letterFont(13), false, Qt::AlignJustify, 8);
    // The number counts the entries listed below it, dated and undated, so heading and table
    // agree.
    addBlock(cursor, QStringLiteral("أيام الغياب (%1):").arg(l.days.size()), letterFont(12, true),
             false, Qt::AlignRight, 18);
    // Takes the cursor out of the heading's paragraph before the table goes in. With no days
    // addDays inserts nothing and this block stays as an empty line.
    cursor.insertBlock(block());
    addDays(cursor, l.days);
    addBlock(cursor, QStringLiteral("وتقبلوا خالص التحية والتقدير،"), letterFont(12), false,
             Qt::AlignRight, 18);
    addBlock(cursor,
             QStringLiteral("مدير المدرسة: ................................    التوقيع: "
                            "....................    الختم"),
             letterFont(12), false, Qt::AlignRight, 36);
    addBlock(cursor, QStringLiteral("أُعيد إلى المدرسة بعد الاطلاع"), letterFont(11, true), false,
             Qt::AlignRight, 40);
    addBlock(cursor,
             QStringLiteral("اسم ولي الأمر: ................................    التوقيع: "
                            "....................    التاريخ: ........"),
             letterFont(12), false, Qt::AlignRight, 14);
    cursor.endEditBlock();
    return doc;
}

} // namespace

Document followUpList(const core::stores::SchoolHeading &school, const core::followup::List &list,
                      const QString &scope)
{
    Document d;
    d.title = QStringLiteral("متابعة الغياب");
    d.pageHeading = schoolLines(school);
    d.lines.append({QStringLiteral("الفصل الدراسي: ") + termFilterText(list.term)});
    d.lines.append({QStringLiteral("حتى تاريخ: %1 هـ").arg(core::followup::dateText(list.date))});
    d.lines.append({scope});
    // The cells of each row below follow this order. numberColumns and wrapColumn are positions in
    // it counted from 0, so a column added or moved means changing them too.
    d.columns = {
        QStringLiteral("رقم الطالب"), QStringLiteral("اسم الطالب"),  QStringLiteral("الصف"),
        QStringLiteral("الفصل"),      QStringLiteral("أيام الغياب"), QStringLiteral("بلا عذر"),
        QStringLiteral("بعذر"),       QStringLiteral("أطول متصل"),   QStringLiteral("المتصل الآن"),
        QStringLiteral("آخر غياب"),   QStringLiteral("أعلى مرحلة"),  QStringLiteral("ملاحظة")};
    d.numberColumns = {4, 5, 6, 7, 8};
    // The step with the date its letter was sent takes what room is left; the note is
    // empty for most students.
    d.wrapColumn = 10;
    d.landscape = true; // twelve columns

    for (const core::followup::Line &line : list.lines) {
        // A lastDay of 0 or less leaves the date cell empty.
        d.rows.append({line.student.number, line.student.fullName, line.gradeName, line.className,
                       QString::number(line.daysAbsent), QString::number(line.withoutExcuse),
                       QString::number(line.withExcuse), QString::number(line.longestRun),
                       QString::number(line.currentRun),
                       line.lastDay > 0 ? core::followup::dateText(line.lastDay) : QString(),
                       core::followup::stepText(list, line), core::followup::note(line)});
    }
    d.totals.append({QStringLiteral("عدد الطلاب"), QString::number(list.lines.size())});
    d.totals.append(
        {QStringLiteral("بلغوا مرحلة لم يصدر خطابها"), QString::number(list.pending())});
    return d;
}

// Fills one letter for one due entry. due.line and due.step are positions in list.lines and
// list.steps, so due must belong to this same list.
Letter letterOf(const core::stores::SchoolHeading &school, const core::followup::List &list,
                const core::followup::LetterDue &due, long letterDate)
{
    const core::followup::Line &line = list.lines.at(due.line);
    const core::stores::FollowUpStep &step = list.steps.at(due.step);
    Letter l;
    l.school = schoolLines(school);
    l.title = QStringLiteral("إشعار ولي أمر الطالب: ") + step.name;
    // Both calendars are worked out from the same letterDate, so the two dates name one day.
    l.date =
        QStringLiteral("التاريخ: %1 هـ   الموافق %2 م")
            .arg(core::followup::dateText(letterDate), core::details::shownGregorian(letterDate));
    l.student = line.student.fullName;
    l.number = line.student.number;
    l.grade = line.gradeName;
    l.klass = line.className;
    l.text = step.letter;
    // Only absences of the term the letter is due for are listed, excused ones included and marked
    // as such.
    for (const core::followup::Day &d : line.days) {
        if (d.term != due.term)
            continue;
        QString text = core::followup::weekdayName(d.dayCount) + QLatin1Char(' ') +
                       core::followup::dateText(d.dayCount);
        if (d.excused)
            text += QStringLiteral(" (بعذر)");
        l.days.append(text);
    }
    // Absences without a date follow the dated ones. undated, undatedTerms and undatedExcused are
    // read at the same index, so they must stay equally long and in the same order.
    for (int u = 0; u < line.undated.size(); ++u) {
        if (line.undatedTerms.at(u) == due.term)
            l.days.append(line.undated.at(u) +
                          (line.undatedExcused.at(u) ? QStringLiteral(" (بعذر)") : QString()));
    }
    return l;
}

// Paints one page per letter, in the order given, and saves the file. On failure it returns false
// and sets error, which must not be null; on success error is left alone.
bool writeLetters(const QVector<Letter> &letters, const QString &path, QString *error)
{
    QBuffer written;
    written.open(QIODevice::WriteOnly);
    {
        // The inner scope matters: at its end the painter is destroyed first and then the writer,
        // which completes the PDF in the buffer. Reading the buffer earlier would give a cut-off
        // file.
        QPdfWriter pdf(&written);
        pdf.setTitle(QStringLiteral("خطابات أولياء الأمور"));
        pdf.setCreator(QStringLiteral("الغياب اليومي"));
        pdf.setResolution(300);
        pdf.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                      QMarginsF(20, 20, 20, 20), QPageLayout::Millimeter));
        // The area inside the margins in pixels at 300 dpi, about 2008 by 3035 for A4 with 20 mm
        // margins. Painting starts at its top left corner, so only width and height are used.
        const QRect page = pdf.pageLayout().paintRectPixels(pdf.logicalDpiX());
        QPainter painter(&pdf);
        for (int i = 0; i < letters.size(); ++i) {
            // The writer opens with a page ready, so a new one is asked for only from the second
            // letter on.
            if (i > 0)
                pdf.newPage();
            std::unique_ptr<QTextDocument> doc(letterDocument(letters.at(i), &pdf, page.width()));
            const qreal height = doc->size().height();
            // Paired with the restore below, so that the shrinking of one long letter does not
            // carry over to the next.
            painter.save();
            if (height > page.height()) {
                // A long list of days: the whole letter smaller, still on its one page.
                const qreal scale = page.height() / height;
                painter.scale(scale, scale);
                // Widens the layout so that the shrunken letter still fills the page from side to
                // side. With a page 2000 by 3000 and a letter 4000 high, the scale is 0.75 and the
                // text is set 2667 wide, which draws as 2000.
                doc->setTextWidth(page.width() / scale);
            }
            doc->drawContents(&painter);
            painter.restore();
        }
    }
    const QByteArray bytes = withFindableText(written.data());
    QSaveFile file(path);
    // QSaveFile writes to a temporary file and puts it at path only on commit, so a failed open or
    // write leaves a file already there as it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        *error = QStringLiteral("تعذر حفظ الملف %1\n%2").arg(path, file.errorString());
        return false;
    }
    return true;
}

// The function returned holds references to school and list, not copies, so both must outlive it.
// The due entries passed to it later must index this same list.
core::writing::LetterPaper letterPaper(const core::stores::SchoolHeading &school,
                                       const core::followup::List &list)
{
    return [&school, &list](long letterDate, const QVector<core::followup::LetterDue> &due,
                            const QString &path, QString *error) {
        QVector<Letter> letters;
        letters.reserve(due.size());
        for (const core::followup::LetterDue &d : due)
            letters.append(letterOf(school, list, d, letterDate));
        return writeLetters(letters, path, error);
    };
}

} // namespace output
