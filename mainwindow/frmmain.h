#pragma once

#include "details/detailcodes.h"
#include "mainwindow/controls.h"
#include "stores/settingsstore.h"
#include "stores/store.h"

#include <QPointer>
#include <QWidget>

#include <array>

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

// The main window: the scope choice, the roll date and the absence details in the
// middle, the present list on the right, the absent list on the left. Its controls
// keep the names the staff's documentation uses; its handlers read the controls,
// call the logic and write the controls back.
class FrmMain : public QWidget
{
    Q_OBJECT

public:
    explicit FrmMain(const QString &dataDir, QWidget *parent = nullptr);
    ~FrmMain() override;

    // Start-up. False when the program must end (the reason was shown in an error box).
    bool load();

    // The current school database.
    QString SchoolDbPath;

    // Visible controls.
    QComboBox *Combo4 = nullptr;
    QComboBox *Combo1 = nullptr;
    QComboBox *Combo2 = nullptr;
    QCheckBox *Check1 = nullptr;
    QCheckBox *Check2 = nullptr;
    QListWidget *List7 = nullptr;
    QListWidget *List5 = nullptr;
    std::array<QLineEdit *, 3> Text1{};
    std::array<QComboBox *, 5> Combo3{};
    QPushButton *Command1 = nullptr;
    QPushButton *Command2 = nullptr;
    QPushButton *Command3 = nullptr;
    QPushButton *Command4 = nullptr;
    QPushButton *Command5 = nullptr;
    std::array<QLabel *, 15> Label1{};
    std::array<QLabel *, 4> Label2{};
    QFrame *Shape1 = nullptr;

    // Hidden code lists: schools, grades, classes, and the roster (numbers, names).
    controls::CodeList List6, List1, List2, List3, List4;

    // Procedures. Those that touch a store return false after showing the error.
    bool GGG();
    void ASABEE();
    void MyDayName();
    void CALL_WEEK();
    void statisticsStep();

    // Click handlers, run by the user's choice or after a position set from code.
    bool Combo4_Click();
    bool Combo1_Click();
    bool Combo2_Click();
    bool Check1_Click();
    bool Check2_Click();
    void Combo3_Click(int index);
    bool Command1_Click();
    bool Command2_Click();
    bool Command3_Click();
    void Command4_Click();
    void Command5_Click();
    void List7_Click();
    void List5_Click();
    void Text1_Change(int index);
    // The range checks of the date boxes; false when one failed (its text selected).
    bool Text1_Validate(int index);

    // Sets a detail drop-down's position and runs its Click at once.
    void setCombo3(int index, int position);
    // The five detail positions and the reason box's text.
    details::Choices choices() const;

signals:
    // The exit button or the close box: the program ends.
    void programEnded();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void createControls();
    bool openSchool(QString *error);
    bool failed(const QString &error);
    // The class lookup of a grade: refills the class lists and runs the class choice
    // when the grade has classes.
    bool applyClasses(const QVector<schooldb::CodedName> &classes);
    bool readClassesOfCurrentGrade(QVector<schooldb::CodedName> *classes, QString *error);
    int focusedDateBox() const;
    // The roll date as the queries compare it, read afresh from the date boxes.
    schooldb::DayKey rollDay() const;
    void setStatistics(const QString &present, const QString &absent, const QString &total);

    QString m_dataDir;
    Store m_school;
    QVector<School> m_schools;
    int m_shownSchool = -1;
    int m_shownGrade = -1;
    // A control whose mouse press moved the focus out of a date box that failed its
    // checks: that press and its release are swallowed.
    QPointer<QWidget> m_refusedClick;
};
