// bench-clicks: times the main window's clicks as a user feels them, on a real display
// (an X server such as Xvfb, Qt's xcb platform). Each click is a real press and release of
// the mouse sent through the X server (its XTest extension, loaded at run time), and is
// timed from the press to the end of the last painting it caused (Qt's own paint, update
// and expose events, on every window). Beside it, the longest time the window could not
// repaint during the click: a timer ticks every 2 ms on the window's thread, and the
// longest gap between two ticks is the longest the thread was kept from painting.
//
//   xvfb-run -a -s "-screen 0 1280x1024x24" ./build-rel/tools/bench/bench-clicks
//       --dir bench-data --sizes large,huge --reps 15
//
// (one command line; the program takes the xcb platform itself).
//
// The clicks run in a thread of their own, which sends the input and waits; the windows
// run on the main thread as in the program, modal windows and their event loops included.
// With no display it says so and does nothing.
#include "tools/bench/benchschool.h"
#include "tools/bench/series.h"
#include "gui/followup/followupwindow.h"
#include "gui/mainwindow/frmmain.h"
#include "gui/report/form1.h"
#include "gui/widgets/errorbox.h"
#include "gui/widgets/rolllist.h"
#include "core/background/background.h"
#include "core/details/hijricalendar.h"
#include "core/stores/datadir.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCommandLineParser>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QSet>
#include <QTableView>
#include <QThreadPool>
#include <QTimer>
#include <QWindow>

#include <dlfcn.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <thread>

namespace {

qint64 nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

constexpr qint64 kMs = 1000000;

void sleepMs(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

QString loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("?");
    return QString::fromLatin1(file.readAll()).section(QLatin1Char(' '), 0, 2);
}

// BENCH_CLICKS_TRACE=1 writes every painting and every step on the error output.
bool trace()
{
    static const bool on = qEnvironmentVariableIsSet("BENCH_CLICKS_TRACE");
    return on;
}

void step(const char *what)
{
    if (trace())
        std::fprintf(stderr, "step %s\n", what);
}

// What the window's thread did, as the clicking thread reads it: written on the window's
// thread only.
struct Probe
{
    std::atomic<qint64> lastPaint{0};         // the end of the last painting
    std::atomic<qint64> lastTick{0};          // the heartbeat's last tick
    std::atomic<qint64> longestGap{0};        // between two ticks since the last reset
    std::atomic<int> releases{0};             // real releases whose handling has ended
    std::atomic<qint64> releaseEnd{0};        // when the last of them ended
    std::atomic<QObject *> pressed{nullptr};  // the widget the last real press reached
    std::atomic<bool> waitedForBackup{false}; // a change waited for the day's backup
};
Probe probe;

// The program's application with an eye on every event: painting, the real presses and
// releases, and no tooltips (one opening under a resting pointer would paint in the
// middle of a timing).
class ClickApp : public QApplication
{
public:
    using QApplication::QApplication;

    bool notify(QObject *receiver, QEvent *event) override
    {
        const QEvent::Type type = event->type();
        if (type == QEvent::ToolTip)
            return true;
        if (trace() && (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease))
            std::fprintf(stderr, "mouse %d %d %s %s\n", int(type), int(event->spontaneous()),
                         receiver->metaObject()->className(), qPrintable(receiver->objectName()));
        if (type == QEvent::MouseButtonPress && event->spontaneous() && receiver->isWidgetType() &&
            !probe.pressed.load())
            probe.pressed = receiver;
        // Read before the event is handled: its handling may change both.
        const bool realOnWindow = event->spontaneous() && receiver->isWindowType();
        const bool done = QApplication::notify(receiver, event);
        switch (type) {
        case QEvent::Paint:
        case QEvent::UpdateRequest:
        case QEvent::Expose:
            probe.lastPaint = nowNs();
            if (trace())
                std::fprintf(stderr, "paint %d %s %s\n", int(type),
                             receiver->metaObject()->className(),
                             qPrintable(receiver->objectName()));
            break;
        case QEvent::MouseButtonRelease:
            // The window gets the release first and hands it to the widget: its handling
            // ends when the click's handler has returned.
            if (realOnWindow) {
                probe.releaseEnd = nowNs();
                ++probe.releases;
                step("released");
            }
            break;
        default:
            break;
        }
        return done;
    }
};

// Runs work on the window's thread and waits for it; the clicking thread's only way to
// touch the windows.
template <typename Work> auto onMain(Work work)
{
    using Result = decltype(work());
    if constexpr (std::is_void_v<Result>) {
        QMetaObject::invokeMethod(qApp, work, Qt::BlockingQueuedConnection);
    } else {
        Result result{};
        QMetaObject::invokeMethod(
            qApp, [&] { result = work(); }, Qt::BlockingQueuedConnection);
        return result;
    }
}

// The mouse of the X server, moved and pressed through XTest on a connection of its own.
class XMouse
{
public:
    ~XMouse()
    {
        if (m_display)
            m_close(m_display);
    }

    bool open(QString *error)
    {
        void *x11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
        void *xtst = dlopen("libXtst.so.6", RTLD_NOW | RTLD_LOCAL);
        if (!x11 || !xtst) {
            *error = QStringLiteral("libX11.so.6 and libXtst.so.6 are needed to send clicks");
            return false;
        }
        m_open = reinterpret_cast<OpenDisplay>(dlsym(x11, "XOpenDisplay"));
        m_close = reinterpret_cast<CloseDisplay>(dlsym(x11, "XCloseDisplay"));
        m_sync = reinterpret_cast<Sync>(dlsym(x11, "XSync"));
        m_query = reinterpret_cast<QueryExtension>(dlsym(xtst, "XTestQueryExtension"));
        m_motion = reinterpret_cast<FakeMotion>(dlsym(xtst, "XTestFakeMotionEvent"));
        m_button = reinterpret_cast<FakeButton>(dlsym(xtst, "XTestFakeButtonEvent"));
        if (!m_open || !m_close || !m_sync || !m_query || !m_motion || !m_button) {
            *error = QStringLiteral("libX11 or libXtst lacks a function the clicks need");
            return false;
        }
        m_display = m_open(nullptr);
        int event = 0, err = 0, major = 0, minor = 0;
        if (!m_display || !m_query(m_display, &event, &err, &major, &minor)) {
            *error = QStringLiteral("the X server has no XTest extension");
            return false;
        }
        return true;
    }
    // Sent and handled by the server before it returns.
    void move(const QPoint &at)
    {
        m_motion(m_display, -1, at.x(), at.y(), 0);
        m_sync(m_display, 0);
    }
    void button(bool press)
    {
        m_button(m_display, 1, press ? 1 : 0, 0);
        m_sync(m_display, 0);
    }

private:
    using OpenDisplay = void *(*)(const char *);
    using CloseDisplay = int (*)(void *);
    using Sync = int (*)(void *, int);
    using QueryExtension = int (*)(void *, int *, int *, int *, int *);
    using FakeMotion = int (*)(void *, int, int, int, unsigned long);
    using FakeButton = int (*)(void *, unsigned int, int, unsigned long);
    OpenDisplay m_open = nullptr;
    CloseDisplay m_close = nullptr;
    Sync m_sync = nullptr;
    QueryExtension m_query = nullptr;
    FakeMotion m_motion = nullptr;
    FakeButton m_button = nullptr;
    void *m_display = nullptr;
};

[[noreturn]] void fail(const QString &why)
{
    std::fprintf(stderr, "bench-clicks: %s\n", qPrintable(why));
    std::fflush(stdout);
    std::_Exit(1);
}

// One timed click.
struct Timing
{
    double total = 0;  // the press to the end of the last painting, ms
    double frozen = 0; // the longest the window's thread could not paint meanwhile, ms
};

// How long nothing may be painted, on a thread free to paint, before a click counts as
// drawn to its end.
constexpr qint64 kQuietNs = 300 * kMs;

// Waits until the window's thread has painted nothing for quiet since from, and has been
// free to paint all that time (its heartbeat ticking after the last painting).
void waitQuiet(qint64 from, qint64 quiet = kQuietNs)
{
    const qint64 limit = nowNs() + 60000 * kMs;
    for (;;) {
        sleepMs(5);
        const qint64 last = std::max(from, probe.lastPaint.load());
        if (nowNs() - last >= quiet && probe.lastTick.load() - last >= quiet - 20 * kMs)
            return;
        if (nowNs() > limit)
            fail(QStringLiteral("the window did not come to rest in a minute"));
    }
}

// Waits for the pool's work (the whole-file check, the follow-up count) to end, and for
// the window to rest.
void settle()
{
    while (onMain([] { return QThreadPool::globalInstance()->activeThreadCount(); }) > 0)
        sleepMs(20);
    waitQuiet(nowNs(), 500 * kMs);
}

// The centre of a widget, or of a rectangle of it, on the screen.
QPoint centreOf(QWidget *widget, const QRect &rect = QRect())
{
    return onMain(
        [&] { return widget->mapToGlobal((rect.isNull() ? widget->rect() : rect).center()); });
}

// The window whose real input the clicks wait for.
QWidget *modalWindow()
{
    return onMain([] {
        QWidget *w = QApplication::activeModalWidget();
        return w && w->isVisible() && w->windowHandle() && w->windowHandle()->isExposed() ? w
                                                                                          : nullptr;
    });
}

class Clicker
{
public:
    explicit Clicker(XMouse &mouse) : m_mouse(mouse) {}

    // Points at the target, waits for the window to rest, then presses and releases and
    // waits until done() holds and the window rests again. The press must reach target
    // (or a widget inside it): a click that misses ends the benchmark.
    Timing click(QWidget *target, const QPoint &at, const std::function<bool()> &done)
    {
        step("move");
        m_mouse.move(at);
        waitQuiet(nowNs());
        probe.pressed = nullptr;
        const int releases = probe.releases.load();
        probe.longestGap = 0;
        const qint64 start = nowNs();
        step("press");
        m_mouse.button(true);
        m_mouse.button(false);
        const qint64 limit = start + 600000 * kMs;
        while (!done()) {
            sleepMs(5);
            if (nowNs() > limit)
                fail(QStringLiteral("a click was not done after ten minutes"));
        }
        step("done");
        const qint64 doneAt = nowNs();
        waitQuiet(doneAt);
        auto *reached = static_cast<QObject *>(probe.pressed.load());
        const bool hit = onMain([&] {
            auto *w = qobject_cast<QWidget *>(reached);
            return w && (w == target || target->isAncestorOf(w));
        });
        if (!hit)
            fail(QStringLiteral("a click on %1 reached %2")
                     .arg(target->objectName(),
                          reached ? QString::fromLatin1(reached->metaObject()->className())
                                  : QStringLiteral("nothing")));
        qint64 end = probe.lastPaint.load();
        if (probe.releases.load() > releases)
            end = std::max(end, probe.releaseEnd.load());
        return {double(end - start) / kMs, double(probe.longestGap.load()) / kMs};
    }

    // The click ends when its handler has returned.
    Timing clickButton(QWidget *target, const QRect &rect = QRect())
    {
        const int releases = probe.releases.load();
        return click(target, centreOf(target, rect),
                     [releases] { return probe.releases.load() > releases; });
    }

    // The click ends when a modal window of the class is shown (its handler runs until the
    // window is closed).
    Timing clickOpening(QWidget *target, const char *className)
    {
        return click(target, centreOf(target), [className] {
            QWidget *w = modalWindow();
            return w && w->inherits(className);
        });
    }

private:
    XMouse &m_mouse;
};

struct Click
{
    QString name;
    Series total, frozen;
};

void printClick(const Click &c, double target)
{
    const double worst = c.frozen.quantile(1);
    std::printf("  %-44s %8.2f %8.2f   %8.2f %8.2f   %5.0f  %s%s\n", qPrintable(c.name),
                c.total.median(), c.total.quantile(1), c.frozen.median(), worst, target,
                worst <= target ? "within" : "OVER",
                c.total.quantile(1) > target ? " (drawn to its end later)" : "");
    std::fflush(stdout);
}

void add(Click &c, const Timing &t)
{
    if (trace())
        std::fprintf(stderr, "timed %s: %.2f %.2f\n", qPrintable(c.name), t.total, t.frozen);
    c.total.ms.append(t.total);
    c.frozen.ms.append(t.frozen);
}

// The school's day moved by days (a week back stays a school day).
core::stores::DayKey shifted(const core::stores::DayKey &date, int days)
{
    long count = 0;
    core::details::dayCountFromParts(int(date.year), int(date.month), int(date.day), &count);
    const core::details::Date d = core::details::dateOf(count + days);
    return {double(d.day), double(d.month), double(d.year)};
}

void typeDate(gui::FrmMain *w, const core::stores::DayKey &date)
{
    onMain([&] {
        w->Text1[0]->setText(QString::number(int(date.day)));
        w->Text1[1]->setText(QString::number(int(date.month)));
        w->Text1[2]->setText(QString::number(int(date.year)));
    });
}

// The main window on the school, shown with the roll of the date read (one class); null when it
// could not open (the reason was shown).
gui::FrmMain *openWindow(const QString &dir, const core::stores::DayKey &date)
{
    gui::FrmMain *w = onMain([&]() -> gui::FrmMain * {
        auto *window = new gui::FrmMain(dir);
        if (!window->load()) {
            delete window;
            return nullptr;
        }
        // Where the windows it opens, centred over it, fit on the screen.
        window->move(250, 150);
        window->show();
        // Told when a change waits for the day's backup, as the window is.
        const core::background::WaitShown shown = core::background::waitShownHandler();
        core::background::setWaitShown([shown](bool waiting) {
            probe.waitedForBackup = probe.waitedForBackup || waiting;
            shown(waiting);
        });
        return window;
    });
    if (!w)
        return nullptr;
    while (!onMain([w] { return w->windowHandle() && w->windowHandle()->isExposed(); }))
        sleepMs(10);
    typeDate(w, date);
    onMain([w] {
        if (w->Check2->isChecked()) {
            w->Check2->setChecked(false);
            w->Check2_Click();
        }
        w->Command3_Click();
    });
    return w;
}

// Checks up to 30 students of the roll list and says their numbers.
QStringList checkStudents(gui::RollList *list, const QStringList &numbers = {})
{
    return onMain([&] {
        QStringList checked;
        for (int i = 0; i < list->count() && checked.size() < 30; ++i) {
            if (numbers.isEmpty() || numbers.contains(list->number(i))) {
                list->setChecked(i, true);
                checked.append(list->number(i));
            }
        }
        return checked;
    });
}

QSet<QString> numbersIn(gui::RollList *list)
{
    return onMain([&] {
        QSet<QString> numbers;
        for (int i = 0; i < list->count(); ++i)
            numbers.insert(list->number(i));
        return numbers;
    });
}

bool allIn(const QStringList &numbers, const QSet<QString> &set)
{
    for (const QString &n : numbers) {
        if (!set.contains(n))
            return false;
    }
    return true;
}

void closeModal()
{
    const int releases = probe.releases.load();
    onMain([] {
        if (auto *d = qobject_cast<QDialog *>(QApplication::activeModalWidget()))
            d->reject();
    });
    // The click that opened it ends once it is closed.
    while (probe.releases.load() == releases)
        sleepMs(5);
}

// The clicks of a day's work on one window, reps times each after two unrecorded runs.
void timeClicks(Clicker &clicker, gui::FrmMain *w, const core::stores::DayKey &day, int reps,
                double target)
{
    Click klass{QStringLiteral("change class (from its list)"), {}, {}};
    Click refresh{QStringLiteral("change date and refresh, one class"), {}, {}};
    Click refreshAll{QStringLiteral("change date and refresh, whole school"), {}, {}};
    Click record{QStringLiteral("record 30 students"), {}, {}};
    Click withdraw{QStringLiteral("withdraw 30 students"), {}, {}};
    Click report{QStringLiteral("open the report (one class)"), {}, {}};
    Click followUp{QStringLiteral("open the follow-up (whole school)"), {}, {}};
    Click sort{QStringLiteral("sort the follow-up (days, name in turn)"), {}, {}};
    const core::stores::DayKey weekBefore = shifted(day, -7);
    const int warmup = 2;
    for (int rep = 0; rep < warmup + reps; ++rep) {
        const bool counted = rep >= warmup;
        // The next class of the grade, chosen from the open list.
        const int releases = probe.releases.load();
        clicker.click(w->Combo2, centreOf(w->Combo2), [&] {
            return probe.releases.load() > releases &&
                   onMain([w] { return w->Combo2->view()->isVisible(); });
        });
        const int next =
            onMain([w] { return (w->Combo2->currentIndex() + 1) % w->Combo2->count(); });
        QAbstractItemView *view = onMain([w] { return w->Combo2->view(); });
        const QRect item = onMain([&] { return view->visualRect(view->model()->index(next, 0)); });
        const Timing t = clicker.clickButton(view->viewport(), item);
        if (onMain([w] { return w->Combo2->view()->isVisible(); }) ||
            onMain([w] { return w->Combo2->currentIndex(); }) != next)
            fail(QStringLiteral("the class clicked was not chosen"));
        if (counted)
            add(klass, t);

        // The roll of a week before and of the school's day again.
        for (const core::stores::DayKey &date : {weekBefore, day}) {
            typeDate(w, date);
            const Timing r = clicker.clickButton(w->Command3);
            if (counted)
                add(refresh, r);
        }

        // Thirty present students recorded, and withdrawn again.
        const QStringList numbers = checkStudents(w->List7);
        if (!onMain([w] { return w->Command1->isEnabled(); }))
            fail(QStringLiteral("the record button is not enabled"));
        const Timing rec = clicker.clickButton(w->Command1);
        if (!allIn(numbers, numbersIn(w->List5)))
            fail(QStringLiteral("the students clicked were not recorded"));
        checkStudents(w->List5, numbers);
        const Timing wd = clicker.clickButton(w->Command2);
        if (!allIn(numbers, numbersIn(w->List7)))
            fail(QStringLiteral("the students clicked were not withdrawn"));
        if (counted) {
            add(record, rec);
            add(withdraw, wd);
        }

        const Timing rep1 = clicker.clickOpening(w->Command5, "gui::Form1");
        closeModal();
        if (counted)
            add(report, rep1);
        settle();

        // The whole school: its roll, the follow-up list and a sort of it.
        onMain([w] {
            w->Check2->setChecked(true);
            w->Check2_Click();
        });
        for (const core::stores::DayKey &date : {weekBefore, day}) {
            typeDate(w, date);
            const Timing r = clicker.clickButton(w->Command3);
            if (counted)
                add(refreshAll, r);
        }
        const Timing f = clicker.clickOpening(w->ShowFollowUp, "gui::FollowUpWindow");
        auto *window = qobject_cast<gui::FollowUpWindow *>(modalWindow());
        if (!window)
            fail(QStringLiteral("no follow-up window"));
        QHeaderView *header = onMain([window] { return window->Table->horizontalHeader(); });
        const int column = rep % 2 == 0 ? 4 : 1;
        const QRect section = onMain([&] {
            return QRect(header->sectionViewportPosition(column), 0, header->sectionSize(column),
                         header->height());
        });
        const Timing s = clicker.clickButton(header->viewport(), section);
        if (onMain([header] { return header->sortIndicatorSection(); }) != column)
            fail(QStringLiteral("the follow-up was not sorted by the column clicked"));
        closeModal();
        if (counted) {
            add(followUp, f);
            add(sort, s);
        }
        onMain([w] {
            w->Check2->setChecked(false);
            w->Check2_Click();
        });
        settle();
    }
    for (const Click *c :
         {&klass, &refresh, &refreshAll, &record, &withdraw, &report, &followUp, &sort})
        printClick(*c, target);
}

// --first-change: one day's first change in a process of its own (the program remembers
// the whole-file check of the day for as long as it runs): the window opened on a school
// with no backup of today, and 30 students recorded at once, while the check and the
// backup started at opening still run. Prints the timing, whether it waited for the
// backup, and withdraws the students again.
int runFirstChange(const QString &dir, const core::stores::DayKey &day)
{
    XMouse mouse;
    QString error;
    if (!mouse.open(&error))
        fail(error);
    Clicker clicker(mouse);
    gui::FrmMain *w = openWindow(dir, day);
    if (!w)
        fail(QStringLiteral("the window did not open on %1").arg(dir));
    // Clicked as soon as the roll is drawn, not once the work behind it has ended.
    waitQuiet(nowNs(), 50 * kMs);
    const QStringList numbers = checkStudents(w->List7);
    probe.waitedForBackup = false;
    const Timing t = clicker.clickButton(w->Command1);
    if (!allIn(numbers, numbersIn(w->List5)))
        fail(QStringLiteral("the students clicked were not recorded"));
    std::printf("%.3f %.3f %d\n", t.total, t.frozen, probe.waitedForBackup ? 1 : 0);
    std::fflush(stdout);
    checkStudents(w->List5, numbers);
    onMain([w] { w->Command2_Click(); });
    settle();
    onMain([w] { delete w; });
    return 0;
}

void removeTodaysBackups(const QString &dir)
{
    const QString today = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    QDir backups(dir + QStringLiteral("/backups"));
    for (const QString &name : backups.entryList(QDir::Files)) {
        if (name.contains(today))
            backups.remove(name);
    }
}

int timeSize(const QString &root, const bench::Size &size)
{
    const QString dir = QDir(root).filePath(size.name) + QLatin1Char('/');
    if (!bench::prepare(dir, size))
        return 1;
    core::stores::DayKey day;
    if (!bench::schoolDay(core::stores::singleSchoolPath(dir), &day))
        fail(QStringLiteral("the sample school has no absences"));
    const double target = size.name == QLatin1String("huge") ? 250 : 100;
    std::printf("\n%s school, the school's day %s, load average %s\n", qPrintable(size.name),
                qPrintable(core::stores::shownDate(day)), qPrintable(loadAverage()));
    std::printf("  %-44s %8s %8s   %8s %8s   %5s\n", "click (ms; drawn: press to last paint;",
                "drawn", "", "frozen", "", "");
    std::printf("  %-44s %8s %8s   %8s %8s   %5s\n", " frozen: longest the window could not paint)",
                "median", "max", "median", "max", "target");
    std::fflush(stdout);

    XMouse mouse;
    QString error;
    if (!mouse.open(&error))
        fail(error);
    Clicker clicker(mouse);
    gui::FrmMain *w = openWindow(dir, day);
    if (!w)
        return 1;
    // The day's check and backup, begun at opening, end before the first click.
    settle();
    timeClicks(clicker, w, day, size.reps, target);
    onMain([w] { delete w; });
    settle();

    // The day's first change, each in a process of its own after today's backups are gone.
    Click first{QStringLiteral("the day's first change (record 30)"), {}, {}};
    int waited = 0;
    const int firstReps = qMax(3, size.reps / 3);
    for (int i = 0; i < firstReps; ++i) {
        removeTodaysBackups(dir);
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--first-change"), dir});
        if (!child.waitForFinished(600000) || child.exitCode() != 0)
            fail(QStringLiteral("the first change's process failed"));
        const QStringList fields =
            QString::fromLatin1(child.readAllStandardOutput()).trimmed().split(QLatin1Char(' '));
        if (fields.size() != 3)
            fail(QStringLiteral("the first change's process said nothing"));
        add(first, {fields.at(0).toDouble(), fields.at(1).toDouble()});
        waited += fields.at(2) == QLatin1String("1");
    }
    printClick(first, target);
    std::printf("  (the first change waited for the day's check and backup in %d of %d runs)\n",
                waited, firstReps);
    std::printf("  load average after: %s\n", qPrintable(loadAverage()));
    std::fflush(stdout);
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "xcb");
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::printf("bench-clicks: no display (DISPLAY is not set); run it under xvfb-run\n");
        return 0;
    }
    ClickApp app(argc, argv);
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        std::printf("bench-clicks: needs the xcb platform, not %s\n",
                    qPrintable(QGuiApplication::platformName()));
        return 0;
    }
    QApplication::setLayoutDirection(Qt::RightToLeft);
    // The windows of each school are closed before the next school's open.
    QApplication::setQuitOnLastWindowClosed(false);
    // A caret does not blink: its paintings would count in every click.
    QApplication::setCursorFlashTime(0);
    // The window's questions (a withdrawal) are answered yes; the first line of each
    // distinct message is written once (a withdrawal's question names every student).
    gui::widgets::setErrorPresenter([](QWidget *, const QString &text) {
        static QSet<QString> seen;
        const QString line = text.section(QLatin1Char('\n'), 0, 0);
        if (!seen.contains(line)) {
            seen.insert(line);
            std::fprintf(stderr, "%s\n", qPrintable(line));
        }
        gui::widgets::setNextAnswer(true);
    });
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Times the main window's clicks on a display, press to last paint."));
    parser.addHelpOption();
    const QCommandLineOption dirOption(QStringLiteral("dir"),
                                       QStringLiteral("Folder for the sample schools."),
                                       QStringLiteral("DIR"), QStringLiteral("bench-data"));
    const QCommandLineOption sizesOption(QStringLiteral("sizes"),
                                         QStringLiteral("small, large, huge (comma separated)."),
                                         QStringLiteral("LIST"), QStringLiteral("large,huge"));
    const QCommandLineOption repsOption(QStringLiteral("reps"),
                                        QStringLiteral("Timed runs of each click."),
                                        QStringLiteral("N"), QStringLiteral("15"));
    const QCommandLineOption firstOption(
        QStringLiteral("first-change"),
        QStringLiteral("(internal) time the day's first change on the school in DIR."),
        QStringLiteral("DIR"));
    parser.addOptions({dirOption, sizesOption, repsOption, firstOption});
    parser.process(app);

    const QSize screen = QGuiApplication::primaryScreen()->size();
    if (screen.width() < 1024 || screen.height() < 768) {
        std::printf("bench-clicks: the screen is %dx%d; the windows need 1024x768 at least"
                    " (xvfb-run -s \"-screen 0 1280x1024x24\")\n",
                    screen.width(), screen.height());
        return 1;
    }

    // The window's thread ticks every 2 ms; the longest gap between ticks is the longest
    // it could not paint.
    QTimer heartbeat;
    heartbeat.setTimerType(Qt::PreciseTimer);
    QObject::connect(&heartbeat, &QTimer::timeout, [] {
        const qint64 now = nowNs();
        const qint64 gap = now - probe.lastTick.load();
        if (gap > probe.longestGap.load())
            probe.longestGap = gap;
        probe.lastTick = now;
    });
    probe.lastTick = nowNs();
    heartbeat.start(2);

    int status = 0;
    std::thread clicks([&] {
        if (parser.isSet(firstOption)) {
            const QString dir = parser.value(firstOption);
            core::stores::DayKey day;
            if (!bench::schoolDay(core::stores::singleSchoolPath(dir), &day))
                fail(QStringLiteral("the sample school has no absences"));
            status = runFirstChange(dir, day);
        } else {
            const QStringList wanted = parser.value(sizesOption).split(QLatin1Char(','));
            for (const bench::Size &size : bench::sizes(parser.value(repsOption).toInt())) {
                if (wanted.contains(size.name) && timeSize(parser.value(dirOption), size) != 0) {
                    status = 1;
                    break;
                }
            }
        }
        QMetaObject::invokeMethod(qApp, [] { QCoreApplication::exit(0); });
    });
    QApplication::exec();
    clicks.join();
    return status;
}
