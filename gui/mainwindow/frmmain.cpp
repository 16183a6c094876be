#include "gui/mainwindow/frmmain.h"

#include "core/access/conversion.h"
#include "core/stores/fileformat.h"
#include "core/details/datecheck.h"
#include "core/details/hijricalendar.h"
#include "core/details/weekpresets.h"
#include "gui/widgets/errorbox.h"
#include "gui/widgets/folderchoice.h"
#include "gui/widgets/outputmenu.h"
#include "output/documents.h"
#include "gui/report/form1.h"
#include "core/roll/roll.h"
#include "core/stores/datadir.h"
#include "core/stores/settingsstore.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressDialog>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>

#include <algorithm>

using controls::setComboPosition;
using controls::twRect;

namespace {

// The client area in twips.
constexpr int kWidthTwips = 10155;
constexpr int kHeightTwips = 7500;

QComboBox *makeCombo(QWidget *parent, const QString &name, const QRect &rect, bool editable)
{
    auto *combo = new QComboBox(parent);
    combo->setObjectName(name);
    combo->setGeometry(rect);
    combo->setEditable(editable);
    if (editable)
        combo->setInsertPolicy(QComboBox::NoInsert);
    combo->setMaxVisibleItems(21);
    return combo;
}

QPushButton *makeButton(QWidget *parent, const QString &name, const QString &text,
                        const QRect &rect)
{
    auto *button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setGeometry(rect);
    button->setAutoDefault(false);
    return button;
}

QListWidget *makeRollList(QWidget *parent, const QString &name, const QRect &rect)
{
    auto *list = new QListWidget(parent);
    list->setObjectName(name);
    list->setGeometry(rect);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setUniformItemSizes(true);
    return list;
}

// The busy cursor while a write waits for the file.
class BusyCursor
{
public:
    BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { QApplication::restoreOverrideCursor(); }
    BusyCursor(const BusyCursor &) = delete;
    BusyCursor &operator=(const BusyCursor &) = delete;
};

void fillCombo(QComboBox *combo, const QStringList &items)
{
    const QSignalBlocker blocker(combo);
    combo->clear();
    combo->addItems(items);
    combo->setCurrentIndex(-1);
}

} // namespace

namespace {

QStringList codesOf(const QVector<schooldb::CodedName> &list)
{
    QStringList codes;
    for (const schooldb::CodedName &c : list)
        codes.append(c.code);
    return codes;
}

QStringList itemsOf(const QComboBox *combo)
{
    QStringList items;
    for (int i = 0; i < combo->count(); ++i)
        items.append(combo->itemText(i));
    return items;
}

} // namespace

FrmMain::FrmMain(const QString &dataDir, QWidget *parent) : FrmMain(Installation(dataDir), parent)
{}

FrmMain::FrmMain(const Installation &installation, QWidget *parent)
    : QWidget(parent), List6(
                           [this] {
                               QStringList codes;
                               for (const School &school : m_register.schools())
                                   codes.append(school.code);
                               return codes;
                           },
                           [this] { return m_register.school(); }),
      List1([this] { return codesOf(m_register.grades()); }, [this] { return m_register.grade(); }),
      List2([this] { return codesOf(m_register.classes()); },
            [this] { return m_register.schoolClass(); }),
      List3(
          [this] {
              QStringList numbers;
              for (const schooldb::Student &s : m_register.roll().roster)
                  numbers.append(s.number);
              return numbers;
          },
          [] { return -1; }),
      List4(
          [this] {
              QStringList names;
              for (const schooldb::Student &s : m_register.roll().roster)
                  names.append(s.fullName);
              return names;
          },
          [] { return -1; }),
      m_register(installation)
{
    createControls();
    qApp->installEventFilter(this);
}

FrmMain::~FrmMain()
{
    qApp->removeEventFilter(this);
}

void FrmMain::createControls()
{
    setObjectName(QStringLiteral("FrmMain"));
    setWindowTitle(QStringLiteral("الغياب اليومي"));
    setWindowIcon(controls::appIcon());
    setLayoutDirection(Qt::RightToLeft);
    setWindowFlags(Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    setFixedSize(controls::tw(kWidthTwips), controls::tw(kHeightTwips));
    QPalette pal = palette();
    pal.setColor(QPalette::Window, controls::kWindowGrey);
    setPalette(pal);
    setAutoFillBackground(true);

    // The frame of the middle column lies under every control.
    Shape1 = new QFrame(this);
    Shape1->setObjectName(QStringLiteral("Shape1"));
    Shape1->setGeometry(twRect(3360, 1200, 3615, 5295));
    Shape1->setFrameShape(QFrame::Box);
    Shape1->setLineWidth(2);
    Shape1->setStyleSheet(QStringLiteral("QFrame#Shape1 { border: 2px solid black; }"));

    Combo4 = makeCombo(this, QStringLiteral("Combo4"), twRect(4680, 120, 3975, 315), false);
    Combo1 = makeCombo(this, QStringLiteral("Combo1"), twRect(6840, 600, 1935, 315), false);
    Combo2 = makeCombo(this, QStringLiteral("Combo2"), twRect(4080, 600, 1455, 315), false);

    const auto makeCheck = [this](const QString &name, const QString &text, const QRect &rect) {
        auto *check = new QCheckBox(text, this);
        check->setObjectName(name);
        check->setGeometry(rect);
        check->setFont(controls::arialBold12());
        controls::fitText(check, text, 24); // room for the box itself
        QPalette p = check->palette();
        p.setColor(QPalette::WindowText, controls::kTeal);
        check->setPalette(p);
        return check;
    };
    Check1 = makeCheck(QStringLiteral("Check1"), QStringLiteral("جميع الفصول"),
                       twRect(2400, 600, 1455, 315));
    Check2 = makeCheck(QStringLiteral("Check2"), QStringLiteral("جميع طلاب المدرسة"),
                       twRect(240, 600, 1935, 315));

    List7 = makeRollList(this, QStringLiteral("List7"), twRect(7080, 1680, 2895, 4785));
    List5 = makeRollList(this, QStringLiteral("List5"), twRect(360, 1680, 2895, 4785));

    const int dateLeft[3] = {5280, 4800, 4080};
    const int dateWidth[3] = {495, 495, 735};
    const int dateMax[3] = {2, 2, 4};
    for (int i = 0; i < 3; ++i) {
        auto *box = new QLineEdit(QStringLiteral("Text1"), this);
        box->setObjectName(QStringLiteral("Text1(%1)").arg(i));
        box->setGeometry(twRect(dateLeft[i], 1440, dateWidth[i], 315));
        box->setAlignment(Qt::AlignCenter);
        // Digits only, from every route (typing, pasting), at most dateMax[i] of them.
        // A validator rather than a maximum length, so that the text written before
        // start-up ("Text1") is shown whole as it is.
        box->setValidator(new QRegularExpressionValidator(
            QRegularExpression(QStringLiteral("[0-9]{0,%1}").arg(dateMax[i])), box));
        Text1[i] = box;
    }

    Command3 =
        makeButton(this, QStringLiteral("Command3"), QString(), twRect(3480, 1440, 495, 495));
    Command3->setIcon(QIcon(controls::checkMarkPixmap()));
    Command3->setIconSize(QSize(27, 24));

    const int comboTop[5] = {2040, 2520, 3000, 3480, 4320};
    for (int i = 0; i < 5; ++i) {
        Combo3[i] = makeCombo(this, QStringLiteral("Combo3(%1)").arg(i),
                              twRect(3480, comboTop[i], i == 4 ? 3375 : 1695, 315), i == 4);
    }
    fillCombo(Combo3[details::DayDetail], details::dayItems());
    fillCombo(Combo3[details::TermDetail], details::termItems());
    fillCombo(Combo3[details::ExcuseDetail], details::excuseItems());

    Command1 = makeButton(this, QStringLiteral("Command1"),
                          QStringLiteral("إضافة المحدد إلي الغياب"), twRect(7200, 6720, 2775, 615));
    Command4 = makeButton(this, QStringLiteral("Command4"), QStringLiteral("خروج"),
                          twRect(5280, 6720, 1695, 615));
    Command5 = makeButton(this, QStringLiteral("Command5"), QStringLiteral("عرض غياب طالب"),
                          twRect(3480, 6720, 1695, 615));
    Command2 = makeButton(this, QStringLiteral("Command2"),
                          QStringLiteral("إضافة المحدد إلى الحضور"), twRect(360, 6720, 2895, 615));

    // The labels: index, caption, place, bordered, font.
    struct LabelPlace
    {
        int index;
        const char *caption;
        int left, top, width, height;
        bool bordered;
        bool large;
    };
    static const LabelPlace labels[] = {
        {14, "المدرسة", 8760, 120, 1110, 315, false, false},
        {0, "الصف", 8760, 600, 1110, 315, false, false},
        {1, "الفصل", 5520, 600, 1110, 315, false, false},
        {8, "الحضور", 7080, 1200, 2910, 435, false, true},
        {9, "الغياب", 360, 1200, 2910, 435, false, true},
        {2, "التاريخ", 5760, 1440, 1110, 315, true, false},
        {3, "اليوم", 5280, 2040, 1590, 315, true, false},
        {4, "الأسبوع", 5280, 2520, 1590, 315, true, false},
        {5, "الفصل الدراسي", 5280, 3000, 1590, 315, true, false},
        {6, "العذر مقبول", 5280, 3480, 1590, 315, true, false},
        {7, "السبب", 5280, 3960, 1590, 315, true, false},
        {12, "عدد الطلاب", 5040, 4800, 1590, 315, true, false},
        {10, "عدد الحضور", 5040, 5160, 1590, 315, true, false},
        {11, "عدد الغياب", 5040, 5520, 1590, 315, true, false},
        {13, "نسبة الغياب", 5040, 5880, 1590, 315, true, false},
    };
    for (const LabelPlace &l : labels) {
        Label1[l.index] = controls::heading(
            this, QStringLiteral("Label1(%1)").arg(l.index), QString::fromUtf8(l.caption),
            twRect(l.left, l.top, l.width, l.height), l.bordered,
            l.large ? controls::tahoma1425() : controls::arialBold12());
    }
    const int valueTop[4] = {5160, 5520, 4800, 5880};
    for (int i = 0; i < 4; ++i) {
        Label2[i] = controls::valueLabel(this, QStringLiteral("Label2(%1)").arg(i),
                                         QStringLiteral("0"), twRect(3600, valueTop[i], 1335, 315));
    }

    // The day's absence list: a small button at the end of the absent list's heading,
    // out of the tab order, and the absent list's context menu.
    QMenu *outputMenu = outputmenu::makeMenu(
        this,
        [this](output::Document *document, QString *error) {
            if (!m_register.hasRoll()) {
                *error = QStringLiteral("لا يوجد كشف معروض: اضغط زر التحديث أولاً");
                return false;
            }
            if (!List5->isEnabled()) { // the date was changed: the list shown is another day's
                *error = QStringLiteral("تغيّر التاريخ المكتوب: اضغط زر التحديث أولاً");
                return false;
            }
            return output::dayList(m_register, document, error);
        },
        QStringLiteral("الغياب اليومي"));
    PrintAbsences = outputmenu::makeButton(this, QStringLiteral("PrintAbsences"),
                                           QStringLiteral("طباعة كشف الغياب أو حفظه"), outputMenu);
    PrintAbsences->setGeometry(twRect(405, 1230, 600, 375));
    PrintAbsences->setFocusPolicy(Qt::NoFocus);
    PrintAbsences->raise();
    List5->setContextMenuPolicy(Qt::ActionsContextMenu);
    List5->addActions(outputMenu->actions());

    // For installations converted from Access whose other programs still write there;
    // in the empty top corner, out of the tab order.
    RefreshFromAccess =
        makeButton(this, QStringLiteral("RefreshFromAccess"),
                   QStringLiteral("تحديث الطلاب من ملفات Access…"), twRect(240, 120, 2700, 315));
    RefreshFromAccess->setFocusPolicy(Qt::NoFocus);
    RefreshFromAccess->hide();
    connect(RefreshFromAccess, &QPushButton::clicked, this, [this] { refreshFromAccess(); });

    // The order of the tab key; hidden and disabled controls are skipped by Qt.
    const QList<QWidget *> tabOrder = {Combo1,    Combo2,    Check1,    Check2,    List7,
                                       Text1[0],  Text1[1],  Text1[2],  Combo3[0], Combo3[1],
                                       Combo3[2], Combo3[3], Combo3[4], List5,     Command1,
                                       Command2,  Command3,  Command4,  Combo4,    Command5};
    for (int i = 0; i + 1 < tabOrder.size(); ++i)
        setTabOrder(tabOrder.at(i), tabOrder.at(i + 1));
    Shape1->setFocusPolicy(Qt::NoFocus);

    // Wiring: a user's choice runs the same handler as a position set from code.
    connect(Combo4, &QComboBox::activated, this, [this] { Combo4_Click(); });
    connect(Combo1, &QComboBox::activated, this, [this] { Combo1_Click(); });
    connect(Combo2, &QComboBox::activated, this, [this] { Combo2_Click(); });
    connect(Check1, &QCheckBox::clicked, this, [this] { Check1_Click(); });
    connect(Check2, &QCheckBox::clicked, this, [this] { Check2_Click(); });
    for (int i = 0; i < 5; ++i)
        connect(Combo3[i], &QComboBox::activated, this, [this, i] { Combo3_Click(i); });
    for (int i = 0; i < 3; ++i) {
        connect(Text1[i], &QLineEdit::textChanged, this, [this, i] { Text1_Change(i); });
    }
    // A reason longer than the school file keeps is not cut without a word: the box
    // stops at the limit and says so.
    QLineEdit *reasonEdit = Combo3[details::ReasonDetail]->lineEdit();
    connect(reasonEdit, &QLineEdit::textEdited, this, [this, reasonEdit] {
        if (reasonEdit->text().size() >= reasonEdit->maxLength())
            QToolTip::showText(reasonEdit->mapToGlobal(QPoint(0, reasonEdit->height())),
                               Combo3[details::ReasonDetail]->toolTip(), reasonEdit);
    });
    connect(Command1, &QPushButton::clicked, this, [this] { Command1_Click(); });
    connect(Command2, &QPushButton::clicked, this, [this] { Command2_Click(); });
    connect(Command3, &QPushButton::clicked, this, [this] { Command3_Click(); });
    connect(Command4, &QPushButton::clicked, this, [this] { Command4_Click(); });
    connect(Command5, &QPushButton::clicked, this, [this] { Command5_Click(); });
    // A click, a key that moves the current item, or a toggled check mark.
    connect(List7, &QListWidget::itemChanged, this, [this] { List7_Click(); });
    connect(List7, &QListWidget::currentRowChanged, this, [this] { List7_Click(); });
    connect(List7, &QListWidget::itemClicked, this, [this] { List7_Click(); });
    connect(List5, &QListWidget::itemChanged, this, [this] { List5_Click(); });
    connect(List5, &QListWidget::currentRowChanged, this, [this] { List5_Click(); });
    connect(List5, &QListWidget::itemClicked, this, [this] { List5_Click(); });
}

bool FrmMain::failed(const QString &error)
{
    errorbox::show(this, error);
    tellNotice();
    return false;
}

bool FrmMain::convertAccessInstallation()
{
    const QString dir = m_register.dataDir();
    const QString folder = QDir::toNativeSeparators(dir);
    if (!errorbox::ask(this, QStringLiteral("ملفات التثبيت في المجلد %1 بصيغة Access القديمة، "
                                            "والبرنامج لا يعمل إلا بصيغته الجديدة.\n"
                                            "هل تحوّلها الآن؟ تُنقل ملفات Access الأصلية كما هي "
                                            "إلى المجلد access-originals، ولا يُحذف شيء.")
                                 .arg(folder))) {
        return failed(QStringLiteral("لم يُحوَّل التثبيت فلا يمكن فتحه. يمكن تحويله لاحقاً "
                                     "بالأمر:\ndaily-absence --import-access \"%1\" "
                                     "--data-dir \"%1\"")
                          .arg(folder));
    }
    QProgressDialog progress(QStringLiteral("يُحوَّل التثبيت…"), QString(), 0, 1, this);
    progress.setObjectName(QStringLiteral("conversionProgress"));
    progress.setWindowTitle(QStringLiteral("تحويل ملفات Access"));
    progress.setLayoutDirection(Qt::RightToLeft);
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(0);
    progress.setCancelButton(nullptr); // a conversion is all or nothing, never half
    progress.setValue(0);
    accessdb::ImportReport report;
    QString error;
    const bool ok = accessdb::importInstallation(
        dir, dir, &report, &error, [&progress](int done, int total, const QString &file) {
            progress.setMaximum(total);
            progress.setValue(done);
            progress.setLabelText(
                QStringLiteral("يُحوَّل الملف %1 (%2 من %3)").arg(file).arg(done + 1).arg(total));
            QCoreApplication::processEvents();
        });
    progress.setValue(progress.maximum());
    if (!ok)
        return failed(QStringLiteral("لم يُحوَّل شيء: ") + error);
    errorbox::notice(this, accessdb::importSummary(report, dir));
    return true;
}

bool FrmMain::refreshFromAccess()
{
    const QString source = folderchoice::choose(
        this, QStringLiteral("مجلد ملفات Access التي تحدّثها البرامج الأخرى"), QString());
    if (source.isEmpty())
        return false;
    QVector<accessdb::TableChange> changes;
    QString error;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool ok = accessdb::refreshInstallation(source, m_register.dataDir(), &changes, &error);
    QApplication::restoreOverrideCursor();
    if (!ok)
        return failed(QStringLiteral("لم يُحدَّث شيء: ") + error);
    errorbox::notice(this, accessdb::refreshSummary(changes, source));
    // The classes and students of the grade shown, read again.
    return Combo1->count() == 0 || Combo1_Click();
}

void FrmMain::tellNotice()
{
    const QString notice = m_register.takeNotice();
    if (!notice.isEmpty())
        errorbox::show(this, notice);
    showRemarkLimit();
}

void FrmMain::showRemarkLimit()
{
    const int limit = m_register.remarkLimit();
    Combo3[details::ReasonDetail]->setToolTip(
        QStringLiteral("يحفظ ملف المدرسة من السبب %1 حرفاً على الأكثر").arg(limit));
    Combo3[details::ReasonDetail]->lineEdit()->setMaxLength(limit);
}

bool FrmMain::load()
{
    QString error;
    if (accessdb::isJet(accessdb::detectFormat(datadir::settingsPath(m_register.dataDir()))) &&
        !convertAccessInstallation())
        return false;
    RefreshFromAccess->setVisible(
        QFileInfo(QDir(m_register.dataDir()).filePath(QStringLiteral("access-originals"))).isDir());
    if (!m_register.openInstallation(&error))
        return failed(error);
    if (!m_register.schools().isEmpty()) {
        {
            const QSignalBlocker blocker(Combo4);
            for (const School &school : m_register.schools())
                Combo4->addItem(school.name);
        }
        setComboPosition(Combo4, 0);
        if (!Combo4_Click())
            return false;
    } else {
        Combo4->hide();
        Label1[kSchoolCaption]->hide();
    }

    if (!m_register.readGrades(&error))
        return failed(error);
    {
        const QSignalBlocker blocker(Combo1);
        for (const schooldb::CodedName &grade : m_register.grades())
            Combo1->addItem(grade.name);
        Combo1->setCurrentIndex(-1);
    }
    if (Combo1->count() == 0)
        return true; // a school without grades shows no date and no roll

    setComboPosition(Combo1, 0);
    if (!Combo1_Click())
        return false;

    const hijri::Date today = hijri::today();
    Text1[details::DayBox]->setText(QString::number(today.day));
    Text1[details::MonthBox]->setText(QString::number(today.month));
    Text1[details::YearBox]->setText(QString::number(today.year));
    MyDayName();
    ASABEE();
    if (!GGG())
        return false;
    statisticsStep();
    setCombo3(details::TermDetail, 0);
    tellNotice();
    return true;
}

void FrmMain::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (QScreen *screen = this->screen()) {
        QRect frame = frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
    if (Combo1->isEnabled())
        Combo1->setFocus(Qt::OtherFocusReason);
}

// ---- drawing from the register ----

void FrmMain::redrawScope()
{
    setComboPosition(Combo4, m_register.school());
    setComboPosition(Combo1, m_register.grade());
    QStringList classNames;
    for (const schooldb::CodedName &c : m_register.classes())
        classNames.append(c.name);
    {
        const QSignalBlocker blocker(Combo2);
        if (itemsOf(Combo2) != classNames) {
            Combo2->clear();
            Combo2->addItems(classNames);
        }
    }
    setComboPosition(Combo2, m_register.schoolClass());
    {
        const QSignalBlocker blocker1(Check1);
        const QSignalBlocker blocker2(Check2);
        Check1->setChecked(m_register.wholeGrade());
        Check2->setChecked(m_register.wholeSchool());
    }
    Check1->setEnabled(!m_register.wholeSchool());
    Combo2->setEnabled(!m_register.wholeSchool() && !m_register.wholeGrade());
}

void FrmMain::redrawRoll()
{
    const roll::Roll &r = m_register.roll();
    List7->setUpdatesEnabled(false);
    List5->setUpdatesEnabled(false);
    {
        const QSignalBlocker blocker7(List7);
        const QSignalBlocker blocker5(List5);
        List7->clear();
        List5->clear();
        for (int p : r.absent)
            List5->addItem(controls::nameItem(r.roster.at(p).fullName, r.roster.at(p).number, p));
        for (int p : r.present)
            List7->addItem(controls::nameItem(r.roster.at(p).fullName, r.roster.at(p).number, p));
    }
    List7->setUpdatesEnabled(true);
    List5->setUpdatesEnabled(true);
    statisticsStep();
}

void FrmMain::setRollEnabled(bool enabled)
{
    List5->setEnabled(enabled);
    List7->setEnabled(enabled);
    Command1->setEnabled(enabled);
    Command2->setEnabled(enabled);
}

// ---- scope choice ----

bool FrmMain::Combo4_Click()
{
    QString error;
    const bool ok = m_register.chooseSchool(Combo4->currentIndex(), rollDay(), &error);
    // A refused choice draws the register as it was: every control goes back.
    redrawScope();
    if (!ok)
        return failed(error);
    redrawRoll();
    tellNotice();
    return true;
}

bool FrmMain::Combo1_Click()
{
    QString error;
    const bool ok = m_register.chooseGrade(Combo1->currentIndex(), rollDay(), &error);
    redrawScope();
    if (!ok)
        return failed(error);
    redrawRoll();
    return true;
}

bool FrmMain::Combo2_Click()
{
    QString error;
    const bool ok = m_register.chooseScope(Combo2->currentIndex(), Check1->isChecked(),
                                           Check2->isChecked(), rollDay(), &error);
    redrawScope();
    if (!ok)
        return failed(error);
    redrawRoll();
    return true;
}

bool FrmMain::Check1_Click()
{
    return Combo2_Click();
}

bool FrmMain::Check2_Click()
{
    return Combo2_Click();
}

// ---- the roll ----

bool FrmMain::GGG()
{
    QString error;
    if (!m_register.buildRoll(rollDay(), &error)) {
        // Nothing of another date or scope stays on screen, and nothing can be
        // recorded, until a roll is read again.
        m_register.dropRoll();
        redrawRoll();
        setRollEnabled(false);
        return failed(error);
    }
    redrawScope();
    redrawRoll();
    tellNotice();
    return true;
}

schooldb::DayKey FrmMain::rollDay() const
{
    return schooldb::dayKeyFromTexts(Text1[details::DayBox]->text(),
                                     Text1[details::MonthBox]->text(),
                                     Text1[details::YearBox]->text());
}

void FrmMain::statisticsStep()
{
    const roll::Statistics s = roll::statistics(List7->count(), List5->count());
    Label2[StudentCount]->setText(s.total);
    Label2[PresentCount]->setText(s.present);
    Label2[AbsentCount]->setText(s.absent);
    Label2[AbsenceRate]->setText(s.rate);
}

// ---- recording and withdrawing ----

int FrmMain::studentOf(const QListWidgetItem *item) const
{
    const int position = controls::itemPosition(item);
    return position >= 0 ? position : m_register.positionByName(item->text());
}

QVector<int> FrmMain::checkedStudents(const QListWidget *list) const
{
    QVector<int> positions;
    for (int i = 0; i < list->count(); ++i) {
        const QListWidgetItem *item = list->item(i);
        if (item->checkState() == Qt::Checked && studentOf(item) >= 0)
            positions.append(studentOf(item));
    }
    return positions;
}

bool FrmMain::Command1_Click()
{
    const QVector<int> students = checkedStudents(List7);
    if (students.isEmpty()) {
        statisticsStep();
        return true;
    }
    const schooldb::AbsenceRow row =
        details::absenceRow(Text1[details::DayBox]->text(), Text1[details::MonthBox]->text(),
                            Text1[details::YearBox]->text(), choices());
    QStringList alreadyRecorded;
    QString error;
    bool ok = false;
    const quint64 rollBefore = m_register.rollGeneration();
    {
        // Another desk may hold the file for a few seconds.
        const BusyCursor busy;
        ok = m_register.record(students, row, &alreadyRecorded, &error);
    }
    if (!ok) {
        // A file replaced or gone since the roll was read: the roll shown is the
        // register's, read again or none at all.
        if (m_register.rollGeneration() != rollBefore) {
            redrawRoll();
            if (!m_register.hasRoll())
                setRollEnabled(false);
        }
        return failed(error);
    }
    redrawRoll();
    if (!alreadyRecorded.isEmpty()) {
        errorbox::notice(this, QStringLiteral("سبق أن سُجّل غياب هؤلاء الطلاب في هذا التاريخ من "
                                              "جهاز آخر، فلم يُسجَّل لهم غياب ثانٍ:\n") +
                                   alreadyRecorded.join(QLatin1Char('\n')));
    }
    return true;
}

bool FrmMain::Command2_Click()
{
    QString error;
    bool ok = false;
    {
        const BusyCursor busy;
        ok = m_register.withdraw(checkedStudents(List5), &error);
    }
    // The roll shows what the store holds, also after a failure.
    redrawRoll();
    if (!m_register.hasRoll())
        setRollEnabled(false);
    return ok || failed(error);
}

// ---- details ----

void FrmMain::ASABEE()
{
    fillCombo(Combo3[details::WeekDetail], details::weekItems());
}

void FrmMain::setCombo3(int index, int position)
{
    if (position < -1 || position >= Combo3[index]->count())
        return; // not a position of this list: the choice stays
    setComboPosition(Combo3[index], position);
    Combo3_Click(index);
}

void FrmMain::Combo3_Click(int index)
{
    if (index != details::ExcuseDetail)
        return;
    QComboBox *reason = Combo3[details::ReasonDetail];
    const QSignalBlocker blocker(reason);
    reason->clear();
    reason->clearEditText();
    if (Combo3[details::ExcuseDetail]->currentIndex() == details::kExcuseNo) {
        reason->addItems(details::reasonItems());
        reason->setCurrentIndex(-1);
        reason->clearEditText();
    }
}

details::Choices FrmMain::choices() const
{
    details::Choices c;
    c.day = Combo3[details::DayDetail]->currentIndex();
    c.week = Combo3[details::WeekDetail]->currentIndex();
    c.term = Combo3[details::TermDetail]->currentIndex();
    c.excuse = Combo3[details::ExcuseDetail]->currentIndex();
    c.reason = controls::comboPosition(Combo3[details::ReasonDetail]);
    c.reasonText = Combo3[details::ReasonDetail]->currentText();
    return c;
}

void FrmMain::MyDayName()
{
    setCombo3(details::DayDetail,
              details::dayPositionForDateTexts(Text1[details::DayBox]->text(),
                                               Text1[details::MonthBox]->text(),
                                               Text1[details::YearBox]->text()));
}

void FrmMain::CALL_WEEK()
{
    QString error;
    QVector<schooldb::WeekRow> rows;
    // Presets are a convenience: a calendar that cannot be read changes nothing.
    if (!m_register.readWeeks(&rows, &error))
        return;
    const auto steps =
        details::weekPresets(Text1[details::DayBox]->text(), Text1[details::MonthBox]->text(),
                             Text1[details::YearBox]->text(), rows);
    for (const details::PresetStep &step : steps)
        setCombo3(step.combo, step.position);
}

// ---- main window handlers ----

bool FrmMain::Command3_Click()
{
    // Dropped or pasted text gets past the checks of each box: the whole date is
    // checked again, and a date that is not in the calendar reads nothing.
    const QString problem =
        details::checkWholeDate(Text1[details::DayBox]->text(), Text1[details::MonthBox]->text(),
                                Text1[details::YearBox]->text());
    if (!problem.isEmpty())
        return failed(problem);
    setRollEnabled(true);
    MyDayName();
    CALL_WEEK();
    const bool ok = GGG();
    Combo3[details::DayDetail]->setFocus(Qt::OtherFocusReason);
    List7->setCurrentRow(-1);
    List7_Click();
    List5->setCurrentRow(-1);
    List5_Click();
    return ok;
}

void FrmMain::Command4_Click()
{
    emit programEnded();
}

void FrmMain::Command5_Click()
{
    Form1 report(List4.items(), List3.items(), SchoolDbPath(), this, m_register.schoolName());
    if (report.load())
        report.exec();
}

namespace {
// A move button follows the check marks of its list: enabled at the first checked
// item, disabled by each unchecked one before it; an empty list leaves it alone.
void followChecks(const QListWidget *list, QPushButton *button)
{
    for (int i = 0; i < list->count(); ++i) {
        if (list->item(i)->checkState() == Qt::Checked) {
            button->setEnabled(true);
            return;
        }
        button->setEnabled(false);
    }
}
} // namespace

void FrmMain::List7_Click()
{
    followChecks(List7, Command1);
}

void FrmMain::List5_Click()
{
    followChecks(List5, Command2);
}

void FrmMain::Text1_Change(int)
{
    setRollEnabled(false);
}

bool FrmMain::Text1_Validate(int)
{
    const auto errors =
        details::checkDate(Text1[details::DayBox]->text(), Text1[details::MonthBox]->text(),
                           Text1[details::YearBox]->text());
    for (const details::DateError &e : errors) {
        errorbox::show(this, e.message);
        Text1[e.box]->selectAll();
    }
    return errors.isEmpty();
}

int FrmMain::focusedDateBox() const
{
    QWidget *focus = QApplication::focusWidget();
    for (int i = 0; i < 3; ++i) {
        if (Text1[i] == focus)
            return i;
    }
    return -1;
}

bool FrmMain::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::FocusIn:
        for (QLineEdit *t : Text1) {
            if (watched == t) // after a click has placed the caret
                QTimer::singleShot(0, t, [t] { t->selectAll(); });
        }
        break;
    case QEvent::FocusOut: {
        // Qt moves the focus on a mouse press before the press reaches any filter, so
        // a click is checked here, and a refused click is swallowed below.
        const int box = int(std::find(Text1.begin(), Text1.end(), watched) - Text1.begin());
        QWidget *next = QApplication::focusWidget();
        if (box < 3 && static_cast<QFocusEvent *>(event)->reason() == Qt::MouseFocusReason &&
            next && next->window() == this && !Text1_Validate(box)) {
            m_refusedClick = next;
            m_refusedPressSeen = false;
            Text1[box]->setFocus(Qt::OtherFocusReason);
        }
        break;
    }
    case QEvent::KeyPress: {
        const int box = focusedDateBox();
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (box >= 0 && watched == Text1[box] && (key == Qt::Key_Tab || key == Qt::Key_Backtab) &&
            !Text1_Validate(box))
            return true; // the focus stays
        break;
    }
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseButtonRelease: {
        // The press on a control whose focus was refused does not act, nor does its
        // release. The error box is modal, so the release often happens while it is
        // up and never reaches the control: the next press is a new click then, and
        // ends the refusal instead of being swallowed too.
        if (!m_refusedClick)
            break;
        const bool press = event->type() != QEvent::MouseButtonRelease;
        if (press && m_refusedPressSeen) {
            m_refusedClick = nullptr;
            break;
        }
        auto *target = qobject_cast<QWidget *>(watched);
        if (target && (target == m_refusedClick || m_refusedClick->isAncestorOf(target))) {
            if (press)
                m_refusedPressSeen = true;
            else
                m_refusedClick = nullptr;
            return true;
        }
        break;
    }
    default:
        break;
    }
    return false;
}

void FrmMain::closeEvent(QCloseEvent *event)
{
    event->accept();
    emit programEnded();
}
