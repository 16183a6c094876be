// The main window's controls: where each stands, its texts and lists, and the wiring of
// its events to the handlers of frmmain.cpp.
#include "gui/mainwindow/frmmain.h"

#include "gui/mainwindow/dateboxguard.h"
#include "gui/report/form1.h"
#include "gui/widgets/cuttext.h"
#include "gui/widgets/enlargement.h"
#include "gui/widgets/errorbox.h"
#include "gui/widgets/lengthlimit.h"
#include "gui/widgets/closedperiodsdialog.h"
#include "gui/widgets/outputmenu.h"
#include "gui/followup/followupwindow.h"
#include "gui/widgets/rolllist.h"
#include "gui/widgets/schoolheadingdialog.h"
#include "output/documents.h"
#include "core/details/datecheck.h"
#include "core/details/weekpresets.h"
#include "core/roll/roll.h"
#include "core/stores/numbers.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QAction>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QToolTip>

namespace gui {

using widgets::fillCombo;
using widgets::makeButton;
using widgets::makeCombo;
using widgets::makeRollList;
using widgets::twRect;

namespace {

// The client area in twips.
constexpr int kWidthTwips = 10155;
constexpr int kHeightTwips = 7500;

} // namespace

void FrmMain::createControls()
{
    setObjectName(QStringLiteral("FrmMain"));
    setWindowTitle(QStringLiteral("الغياب اليومي"));
    setWindowIcon(widgets::appIcon());
    setLayoutDirection(Qt::RightToLeft);
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    // The default size, which is also the smallest (see the enlargement below).
    resize(widgets::tw(kWidthTwips), widgets::tw(kHeightTwips));
    QPalette pal = palette();
    pal.setColor(QPalette::Window, widgets::kWindowGrey);
    setPalette(pal);
    setAutoFillBackground(true);

    // The frame of the middle column lies under every control.
    Shape1 = new QFrame(this);
    Shape1->setObjectName(QStringLiteral("Shape1"));
    Shape1->setGeometry(twRect(3360, 1200, 3615, 5295));
    Shape1->setFrameShape(QFrame::Box);
    Shape1->setFrameShadow(QFrame::Plain);
    Shape1->setLineWidth(2);
    // A plain frame is drawn in the text colour: black.
    QPalette shapePalette = Shape1->palette();
    shapePalette.setColor(QPalette::WindowText, Qt::black);
    Shape1->setPalette(shapePalette);

    Combo4 = makeCombo(this, QStringLiteral("Combo4"), twRect(4680, 120, 3975, 315), false);
    Combo1 = makeCombo(this, QStringLiteral("Combo1"), twRect(6840, 600, 1935, 315), false);
    Combo2 = makeCombo(this, QStringLiteral("Combo2"), twRect(4080, 600, 1455, 315), false);

    const auto makeCheck = [this](const QString &name, const QString &text, const QRect &rect) {
        auto *check = new QCheckBox(text, this);
        check->setObjectName(name);
        check->setGeometry(rect);
        check->setFont(widgets::arialBold12());
        widgets::fitText(check, text, 24); // room for the box itself
        QPalette p = check->palette();
        p.setColor(QPalette::WindowText, widgets::kTeal);
        check->setPalette(p);
        return check;
    };
    Check1 = makeCheck(QStringLiteral("Check1"), QStringLiteral("جميع الفصول"),
                       twRect(2400, 600, 1455, 315));
    Check2 = makeCheck(QStringLiteral("Check2"), QStringLiteral("جميع طلاب المدرسة"),
                       twRect(240, 600, 1935, 315));

    List7 = makeRollList(this, RollModel::Side::Present, QStringLiteral("List7"),
                         twRect(7080, 1680, 2895, 4785));
    List5 = makeRollList(this, RollModel::Side::Absent, QStringLiteral("List5"),
                         twRect(360, 1680, 2895, 4785));

    const int dateLeft[3] = {5280, 4800, 4080};
    const int dateWidth[3] = {495, 495, 735};
    const int dateMax[3] = {2, 2, 4};
    for (int i = 0; i < 3; ++i) {
        auto *box = new QLineEdit(QStringLiteral("Text1"), this);
        box->setObjectName(QStringLiteral("Text1(%1)").arg(i));
        box->setGeometry(twRect(dateLeft[i], 1440, dateWidth[i], 315));
        box->setAlignment(Qt::AlignCenter);
        // Digits only, from every route (typing, pasting), at most dateMax[i] of them;
        // Arabic and Persian digits count as the digits they are.
        // A validator rather than a maximum length, so that the text written before
        // start-up ("Text1") is shown whole as it is.
        box->setValidator(new widgets::DigitsValidator(
            QRegularExpression(QStringLiteral("[0-9]{0,%1}").arg(dateMax[i])), box));
        Text1[i] = box;
    }

    Command3 =
        makeButton(this, QStringLiteral("Command3"), QString(), twRect(3480, 1440, 495, 495));
    Command3->setIcon(QIcon(widgets::checkMarkPixmap()));
    Command3->setIconSize(QSize(27, 24));
    // The lists stay grey after a change of the date until this button is pressed;
    // nothing else in the window says so.
    Command3->setToolTip(QStringLiteral("تحديث: يعرض الحضور والغياب في التاريخ المكتوب "
                                        "ويضبط تفاصيل الغياب منه"));

    const int comboTop[5] = {2040, 2520, 3000, 3480, 4320};
    for (int i = 0; i < 5; ++i) {
        Combo3[i] = makeCombo(this, QStringLiteral("Combo3(%1)").arg(i),
                              twRect(3480, comboTop[i], i == 4 ? 3375 : 1695, 315), i == 4);
    }
    fillCombo(Combo3[core::details::DayDetail], core::details::dayItems());
    fillCombo(Combo3[core::details::TermDetail], core::details::termItems());
    fillCombo(Combo3[core::details::ExcuseDetail], core::details::excuseItems());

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
        Label1[l.index] =
            widgets::heading(this, QStringLiteral("Label1(%1)").arg(l.index),
                             QString::fromUtf8(l.caption), twRect(l.left, l.top, l.width, l.height),
                             l.bordered, l.large ? widgets::tahoma1425() : widgets::arialBold12());
    }
    const int valueTop[4] = {5160, 5520, 4800, 5880};
    for (int i = 0; i < 4; ++i) {
        Label2[i] = widgets::valueLabel(this, QStringLiteral("Label2(%1)").arg(i),
                                        QStringLiteral("0"), twRect(3600, valueTop[i], 1335, 315));
    }

    // Under the counts, inside the middle column's frame.
    StatusLine = new QLabel(this);
    StatusLine->setObjectName(QStringLiteral("StatusLine"));
    StatusLine->setGeometry(twRect(3420, 6225, 3495, 240));
    // Right-aligned on the screen, where an Arabic line begins (a plain AlignRight would
    // be mirrored to the left in the window's right-to-left direction).
    StatusLine->setAlignment(Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignVCenter);
    QFont small = StatusLine->font();
    small.setPointSizeF(kStatusPoints);
    StatusLine->setFont(small);
    QPalette statusPalette = StatusLine->palette();
    statusPalette.setColor(QPalette::WindowText, widgets::kTeal);
    StatusLine->setPalette(statusPalette);

    // The day's absence list: a small button at the end of the absent list's heading,
    // out of the tab order, and the absent list's context menu.
    QMenu *outputMenu = widgets::makeOutputMenu(
        this,
        [this](output::Document *document, QString *error) {
            return dayListDocument(document, error);
        },
        QStringLiteral("الغياب اليومي"));
    SchoolHeadingDialog::addAction(outputMenu, this, m_register);
    ClosedPeriodsDialog::addAction(outputMenu, this, m_register);
    // The follow-up of absences of the scope shown: from the menu too.
    QAction *followUp = outputMenu->addAction(QStringLiteral("متابعة الغياب…"));
    followUp->setObjectName(QStringLiteral("followUpAction"));
    connect(followUp, &QAction::triggered, this, [this] { showFollowUp(); });
    // And its own button, in the strip between the middle column and the report button,
    // small and out of the tab order, so that the window's order stays as it is.
    ShowFollowUp = makeButton(this, QStringLiteral("ShowFollowUp"),
                              QStringLiteral("متابعة الغياب…"), twRect(3480, 6502, 1695, 210));
    ShowFollowUp->setFocusPolicy(Qt::NoFocus);
    ShowFollowUp->setFlat(true);
    // Teal bold text and no frame (a flat button draws none until pressed), by its
    // palette and font rather than a style sheet of its own.
    QFont smallBold = small;
    smallBold.setBold(true);
    ShowFollowUp->setFont(smallBold);
    QPalette linkPalette = ShowFollowUp->palette();
    linkPalette.setColor(QPalette::ButtonText, widgets::kTeal);
    ShowFollowUp->setPalette(linkPalette);
    ShowFollowUp->setToolTip(
        QStringLiteral("متابعة الغياب: أيام غياب كل طالب ومراحل المتابعة وخطابات أولياء الأمور"));
    ShowFollowUp->setCursor(Qt::PointingHandCursor);
    connect(ShowFollowUp, &QPushButton::clicked, this, [this] { showFollowUp(); });
    FollowUpCount = new QLabel(this);
    FollowUpCount->setObjectName(QStringLiteral("FollowUpCount"));
    FollowUpCount->setToolTip(QStringLiteral("طلاب بلغوا مرحلة متابعة لم يصدر خطابها"));
    FollowUpCount->setAlignment(Qt::AlignCenter);
    QFont countFont = FollowUpCount->font();
    countFont.setPointSizeF(8);
    FollowUpCount->setFont(countFont);
    QPalette countPalette = FollowUpCount->palette();
    countPalette.setColor(QPalette::WindowText, QColor(0x8a, 0x5a, 0x00));
    FollowUpCount->setPalette(countPalette);
    FollowUpCount->setFocusPolicy(Qt::NoFocus);
    FollowUpCount->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The left end of the report button, inside it.
    FollowUpCount->setGeometry(Command5->geometry().left() + 2, Command5->geometry().top() + 2, 28,
                               14);
    FollowUpCount->hide();
    // The rolls not taken yet, in the strip under the present list: the button "لا غياب"
    // at its left end, the classes' names in the rest; both small and out of the tab
    // order, so that the window's order stays as it is.
    NoAbsence = makeButton(this, QStringLiteral("NoAbsence"), core::stores::noAbsenceText(),
                           twRect(7080, 6502, 600, 210));
    NoAbsence->setFocusPolicy(Qt::NoFocus);
    NoAbsence->setFlat(true);
    NoAbsence->setFont(smallBold);
    // Teal while it can be pressed, grey while it cannot (a class with someone absent).
    QPalette noAbsencePalette = linkPalette;
    noAbsencePalette.setColor(
        QPalette::Disabled, QPalette::ButtonText,
        QApplication::palette().color(QPalette::Disabled, QPalette::ButtonText));
    NoAbsence->setPalette(noAbsencePalette);
    NoAbsence->setCursor(Qt::PointingHandCursor);
    NoAbsence->setToolTip(QStringLiteral("لا غائب في هذا الفصل اليوم: يُحفظ أن غيابه رُصد"));
    {
        // As wide as its text and the margins the style draws around a flat button's.
        QStyleOptionButton option;
        option.initFrom(NoAbsence);
        option.features = QStyleOptionButton::Flat;
        const int margins =
            NoAbsence->style()
                ->sizeFromContents(QStyle::CT_PushButton, &option, QSize(0, 0), NoAbsence)
                .width();
        QRect place = NoAbsence->geometry();
        place.setWidth(
            NoAbsence->fontMetrics().size(Qt::TextShowMnemonic, NoAbsence->text()).width() +
            margins + 2);
        NoAbsence->setGeometry(place);
    }
    connect(NoAbsence, &QPushButton::clicked, this, [this] { NoAbsence_Click(); });
    MissingRolls = new QLabel(this);
    MissingRolls->setObjectName(QStringLiteral("MissingRolls"));
    {
        const QRect strip = twRect(7080, 6502, 2895, 210);
        const int left = NoAbsence->geometry().right() + widgets::tw(45);
        MissingRolls->setGeometry(left, strip.top(), strip.right() - left, strip.height());
    }
    MissingRolls->setAlignment(Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignVCenter);
    MissingRolls->setFont(small);
    QPalette missingPalette = MissingRolls->palette();
    missingPalette.setColor(QPalette::WindowText, QColor(0x8a, 0x5a, 0x00));
    MissingRolls->setPalette(missingPalette);
    MissingRolls->setFocusPolicy(Qt::NoFocus);
    MissingRolls->hide();
    PrintAbsences =
        widgets::makeOutputButton(this, QStringLiteral("PrintAbsences"),
                                  QStringLiteral("طباعة كشف الغياب أو حفظه"), outputMenu);
    PrintAbsences->setGeometry(twRect(405, 1230, 600, 375));
    PrintAbsences->setFocusPolicy(Qt::NoFocus);
    PrintAbsences->raise();
    List5->setContextMenuPolicy(Qt::ActionsContextMenu);
    List5->addActions(outputMenu->actions());

    // Finding a student in a long present list: in the free left end of its heading.
    SearchPresent = widgets::searchBox(this, List7, QStringLiteral("SearchPresent"),
                                       twRect(7110, 1245, 950, 345));
    widgets::fitInHeading(SearchPresent, Label1[8]);

    // In the empty top corner, out of the tab order: the refresh for installations
    // converted from Access whose other programs still write there, and for every
    // installation the students from a sheet and the week calendar.
    struct TopButton
    {
        QPushButton **button;
        const char *name, *text, *tip;
        int left, width;
    };
    const TopButton topButtons[] = {
        {&RefreshFromAccess, "RefreshFromAccess", "تحديث من Access…",
         "تحديث الطلاب من ملفات Access التي تكتبها البرامج الأخرى", 240, 1620},
        {&ImportStudents, "ImportStudents", "الطلاب من ملف…",
         "إدخال الطلاب والصفوف والفصول من ملف جدول بصيغة xlsx أو xls أو ods أو csv", 1905, 1380},
        {&MakeCalendar, "MakeCalendar", "تقويم الأسابيع…",
         "تقويم أسابيع العام الدراسي من تواريخ الفصلين والإجازات", 3330, 1290},
        {&ShowPicture, "ShowPicture", "صورة الغياب",
         "نسبة الغياب في كل فصل وفي كل أسبوع دراسي، رسماً يُحفظ صورةً أو PDF", 0, 1200},
    };
    for (const TopButton &b : topButtons) {
        *b.button = makeButton(this, QString::fromLatin1(b.name), QString::fromUtf8(b.text),
                               twRect(b.left, 120, b.width, 315));
        (*b.button)->setToolTip(QString::fromUtf8(b.tip));
        (*b.button)->setFocusPolicy(Qt::NoFocus);
    }
    RefreshFromAccess->hide();
    connect(RefreshFromAccess, &QPushButton::clicked, this, [this] { refreshFromAccess(); });
    connect(ImportStudents, &QPushButton::clicked, this, [this] { importStudents(); });
    connect(MakeCalendar, &QPushButton::clicked, this, [this] { makeCalendar(); });
    connect(ShowPicture, &QPushButton::clicked, this, [this] { showPicture(); });
    placeTopButtons();

    // The order of the tab key; hidden and disabled controls are skipped by Qt.
    const QList<QWidget *> tabOrder = {Combo1,    Combo2,    Check1,    Check2,    List7,
                                       Text1[0],  Text1[1],  Text1[2],  Combo3[0], Combo3[1],
                                       Combo3[2], Combo3[3], Combo3[4], List5,     Command1,
                                       Command2,  Command3,  Command4,  Combo4,    Command5};
    for (int i = 0; i + 1 < tabOrder.size(); ++i)
        setTabOrder(tabOrder.at(i), tabOrder.at(i + 1));
    Shape1->setFocusPolicy(Qt::NoFocus);

    // Long names and grade names: drop-downs open as wide as their items, and a cut text
    // shows whole as a tooltip.
    for (QComboBox *combo : {Combo4, Combo1, Combo2})
        widgets::fitDropDown(combo);
    for (QComboBox *combo : Combo3)
        widgets::fitDropDown(combo);
    widgets::showCutItems(List7);
    widgets::showCutItems(List5);
    // The window may be made larger than drawn: the extra width goes half to each roll
    // list (through their middles, so the middle column keeps its size and stays
    // between them), the extra height to the lists and the middle frame, above the
    // status line and the buttons, which move down. The buttons of the top corner keep
    // their sizes, whichever the line runs through.
    m_enlargement = new Enlargement(this, QStringLiteral("FrmMain/size"),
                                    {{1800, 0.5}, {8500, 0.5}}, {{6220, 1.0}});
    for (QPushButton *button : {RefreshFromAccess, ImportStudents, MakeCalendar, ShowPicture})
        m_enlargement->keepSize(button);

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
    // A reason longer than the school file keeps is not cut without a word: a typed
    // character or a pasted text that would pass the limit is refused whole, and the box
    // says so.
    QLineEdit *reasonEdit = Combo3[core::details::ReasonDetail]->lineEdit();
    m_reasonLimit = new LengthLimit(
        m_register.remarkLimit(),
        [this, reasonEdit] {
            QToolTip::showText(reasonEdit->mapToGlobal(QPoint(0, reasonEdit->height())),
                               Combo3[core::details::ReasonDetail]->toolTip(), reasonEdit);
        },
        reasonEdit);
    reasonEdit->setValidator(m_reasonLimit);
    connect(Command1, &QPushButton::clicked, this, [this] { Command1_Click(); });
    connect(Command2, &QPushButton::clicked, this, [this] { Command2_Click(); });
    connect(Command3, &QPushButton::clicked, this, [this] { Command3_Click(); });
    connect(Command4, &QPushButton::clicked, this, [this] { Command4_Click(); });
    connect(Command5, &QPushButton::clicked, this, [this] { Command5_Click(); });
    // A click, a key that moves the current item, or a toggled check mark.
    connect(List7, &RollList::checkToggled, this, [this] { List7_Click(); });
    connect(List7, &RollList::currentRowChanged, this, [this] { List7_Click(); });
    connect(List7, &RollList::clicked, this, [this] { List7_Click(); });
    connect(List5, &RollList::checkToggled, this, [this] { List5_Click(); });
    connect(List5, &RollList::currentRowChanged, this, [this] { List5_Click(); });
    connect(List5, &RollList::clicked, this, [this] { List5_Click(); });
}

void FrmMain::placeTopButtons()
{
    // The shown buttons of the top corner one after the other from the left edge, each as
    // wide as its text, so that none covers another whichever are shown.
    int left = widgets::tw(240);
    for (QPushButton *button : {RefreshFromAccess, ImportStudents, MakeCalendar, ShowPicture}) {
        if (button->isHidden())
            continue;
        const int width = button->fontMetrics().horizontalAdvance(button->text()) + 24;
        const QRect place(left, widgets::tw(120), width, widgets::tw(315));
        if (m_enlargement)
            m_enlargement->setPlace(button, place); // at the window's size of now
        else
            button->setGeometry(place);
        left += width + widgets::tw(45);
    }
}

} // namespace gui
