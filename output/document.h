#pragma once

#include <QString>
#include <QStringList>
#include <QVector>

class QPagedPaintDevice;

// What the register puts on paper and into files: a titled table, right to left, with
// lines above it and totals below it. One description serves the printer, PDF, CSV
// and XLSX, so that they always agree.
namespace output {

struct Document
{
    struct Line
    {
        QString text;
        bool small = false; // in small type (the Gregorian date)
        // On paper, also under the heading of every page after the first (the day of the
        // day's list), so that a loose page says what it is.
        bool everyPage = false;
    };
    // At the top of every printed page, above the title on the first (the school's name
    // and education office); in files, the lines under the title.
    QStringList pageHeading;
    QString title;       // the first line, large ("كشف غياب طالب")
    QVector<Line> lines; // lines under the title (school, student, date, scope)
    QStringList columns; // the column headings
    QVector<QStringList> rows;
    // On paper, the first groupColumns columns are not printed in the table: rows are
    // grouped by them instead, under a caption made of their texts. Files keep them as
    // columns, so that a spreadsheet can sort and filter on them.
    int groupColumns = 0;
    // The column of long texts (the reason): the other columns take the width their
    // texts need, this one what is left, and its texts wrap. -1: none.
    int wrapColumn = -1;
    // Totals: (label, value) pairs, above the table so that it ends the last page. A
    // value ending in "%" is a rate.
    QVector<QPair<QString, QString>> totals;
    // The columns whose cells are whole numbers (the week, the term): a spreadsheet gets
    // them as numbers. A cell of such a column that is no number stays text.
    QVector<int> numberColumns;
    // The name a save dialog offers for the document, without its extension: what it
    // holds (the day and scope, the student), already a valid file name (safeFileName).
    // Empty: the window's own name.
    QString fileName;
    // Printed across the page: for a table of many columns.
    bool landscape = false;
};

// The text as a file name that every desktop system takes: the characters no file name
// may hold (\ / : * ? " < > | and control characters) become "-", runs of spaces one
// space, and leading or trailing dots and spaces go; at most 200 bytes in UTF-8 (so that
// an extension still fits the 255 bytes of a name), cut between characters. Empty when
// nothing is left.
QString safeFileName(const QString &text);

// Prints on any paged device (a printer, a PDF writer) set to A4, right to left, with the
// column headings at the top of every page and "صفحة N من M" at its foot.
void print(const Document &document, QPagedPaintDevice *device);

// CSV in UTF-8 with a byte-order mark (so that spreadsheet programs show Arabic): the
// title, the lines and the totals, an empty line, the headings, the rows.
bool writeCsv(const Document &document, const QString &path, QString *error);

// One right-to-left sheet with the same content as the CSV.
bool writeXlsx(const Document &document, const QString &path, QString *error);

// An A4 PDF.
bool writePdf(const Document &document, const QString &path, QString *error);

// By the file's extension: .pdf, .csv or .xlsx (any case). False, with an Arabic
// message, for another extension or a file that cannot be written.
bool write(const Document &document, const QString &path, QString *error);

// The extensions write() knows, for file dialogs and messages.
QStringList extensions();

} // namespace output
