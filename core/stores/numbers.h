#pragma once

#include <QString>
#include <QVariant>

namespace core {

// The text and number rules that every store and window shares.
namespace stores {

// The leading number of a text: optional blanks, an optional sign, digits with an
// optional decimal part. 0 when the text starts with no number ("abc", "").
double leadingNumber(const QString &text);

// The shortest decimal form of a number: no exponent, no trailing zeros and no
// decimal point for a whole number (1234.0 gives "1234", 33.3330 gives "33.333").
QString numberToText(double value);

// A date as the program shows and prints it, Hijri or Gregorian alike: day/month/year,
// the day and month in two digits ("02/08/1448"), in Latin digits.
QString shownDate(int day, int month, int year);

// A stored value read as text: numbers in their shortest decimal form, texts as
// they are. Returns false for a Null, which cannot be read as text.
bool readAsText(const QVariant &value, QString *text);

// Rounds to the given number of decimals; a value exactly halfway goes to the even digit.
double roundHalfEven(double value, int decimals);

// A text or number converted to a whole number, rounding half to even. False for a
// Null, an empty text or a text that is not a number as a whole ("5a").
bool toWholeNumber(const QVariant &value, int *result);

// The forms of an Arabic noun that a count chooses from.
struct ArabicNoun
{
    QString one;        // with "واحد": "ملف واحد"
    QString two;        // the dual: "ملفان"
    QString plural;     // after 3 to 10: "ملفات"
    QString accusative; // after 11 to 99: "ملفاً"
    QString singular;   // after 0, 100, 101, 102...: "ملف"
};
// The nouns the messages count.
ArabicNoun fileNoun();
ArabicNoun recordNoun(); // a row of a table: "سجل"
ArabicNoun studentNoun();
ArabicNoun problemNoun(); // a problem of a sheet: "مشكلة"
ArabicNoun weekNoun();
ArabicNoun letterNoun(); // a letter of a text: "حرف"
ArabicNoun rowNoun();    // a row of a table, as the store's own messages call it: "صف"

// A count with its noun as Arabic grammar wants it: "ملف واحد", "ملفان", "3 ملفات",
// "11 ملفاً", "100 ملف", "0 ملف".
QString counted(qint64 count, const ArabicNoun &noun);

// The text as a search compares it: what Arabic readers take for the same letter is one
// letter (the alef with hamza or madda, and alef wasla, as the bare alef; alef maqsura
// and the Persian yaa as ya; ta marbuta as ha), tatweel and the short vowels and other
// marks go, Arabic and Persian digits are ASCII digits, Latin letters lose their case, and
// spaces are simplified. A name typed "ابراهيم" then finds "إبراهيم", "مكه" finds "مكة".
// The search boxes and the student import's notes of names alike both compare through it.
QString searchKey(const QString &text);

// The text with every Eastern Arabic digit (U+0660..U+0669, as the Arabic keyboard
// types them) and every Persian digit (U+06F0..U+06F9) written as the ASCII digit it
// is; anything else stays as it is. Every box and option that takes a number reads
// its text through this first.
QString westernDigits(const QString &text);

// A file name, path or number to be shown inside an Arabic sentence, between the
// Unicode marks FSI and PDI (U+2068, U+2069): it keeps its own direction and reads
// whole ("1525839226.pdf", not "pdf.1525839226"), and the sentence around it keeps its
// order. An empty text stays empty. Not for a command meant to be pasted: the marks
// would be pasted with it.
QString isolated(const QString &text);

// What a number as schools write it in a list (a student's, a grade's or a class's
// number) stands for.
enum class WrittenNumber {
    Digits,     // a whole number: its digits
    Exponent,   // a float's exponent form ("1.1002E+09"): its last digits are lost
    Fraction,   // a number with a fraction ("12.5"): no student's or class's number
    NotANumber, // letters or other signs: a text, not a number
};
// Reads text as a number written by hand or by a spreadsheet: Arabic-Indic and Persian
// digits (westernDigits) and the Arabic decimal sign; spaces anywhere, no-break and thin
// ones too, and the marks of writing direction are dropped; so is one leading
// apostrophe, a spreadsheet's sign for "keep this as text". A whole number written as a
// float's text ("1100200123.0", "٧٫٠٠") is its digits. Leading zeros stay ("0012" is
// 0012, never 12), as the stores compare numbers as texts. digits is set for Digits
// alone.
WrittenNumber readWrittenNumber(const QString &text, QString *digits);

// A student's number as its digits when it is a whole number written as schools write
// it (readWrittenNumber), else the text as it is: two numbers are one student's when
// their keys are equal ("١٢٣", "123.0", "'123" and "123" alike; "0123" stays another).
QString numberKey(const QString &number);

} // namespace stores

} // namespace core
