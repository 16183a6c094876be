#pragma once

#include <QCoreApplication>
#include <QEventLoop>
#include <QFuture>
#include <QFutureWatcher>
#include <QObject>
#include <QThread>
#include <QtConcurrent/QtConcurrentRun>

#include <functional>
#include <utility>

namespace core::background {

// The one way the program works behind the window: the whole-file check, the follow-up
// count and the like run on a thread of Qt's pool, and their end is told on the thread
// that asked, by a signal (a watcher), never by a timer asking.

// Starts work on a thread of the pool. The future gives its result, and is waited for
// by whoever must outlive the work (a store closing its file).
template <typename Work> auto start(Work work)
{
    return QtConcurrent::run(std::move(work));
}

// Calls done on receiver's thread once future has ended (at the next turn of the event
// loop when it has ended already); never when receiver is gone first.
template <typename T>
void whenDone(QObject *receiver, const QFuture<T> &future, std::function<void()> done)
{
    auto *watcher = new QFutureWatcher<T>(receiver);
    QObject::connect(watcher, &QFutureWatcherBase::finished, receiver,
                     [watcher, done = std::move(done)] {
                         watcher->deleteLater();
                         done();
                     });
    watcher->setFuture(future);
}

// Told on the program's main thread as a wait of waitDrawing begins (true) and as it
// ends (false), so that the window can say what it waits for and why it takes no input
// meanwhile. Empty by default: a program without a window waits without a word.
using WaitShown = std::function<void(bool waiting)>;
inline WaitShown &waitShownHandler()
{
    static WaitShown shown;
    return shown;
}
inline void setWaitShown(WaitShown shown)
{
    waitShownHandler() = std::move(shown);
}

// Waits for future's end. On the program's main thread the events that draw the windows
// and tell other work's end keep being handled meanwhile, but not the user's input: a
// step that must wait for work behind the window (a write waiting for the day's backup)
// leaves the window repainting, and nothing the user does can change the roll under it.
template <typename T> void waitDrawing(QFuture<T> future)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!future.isFinished() && app && QThread::currentThread() == app->thread()) {
        QEventLoop loop;
        QFutureWatcher<T> watcher;
        QObject::connect(&watcher, &QFutureWatcherBase::finished, &loop, &QEventLoop::quit);
        watcher.setFuture(future);
        if (!future.isFinished()) {
            // A copy: the handler may be replaced while the loop runs.
            const WaitShown shown = waitShownHandler();
            if (shown)
                shown(true);
            loop.exec(QEventLoop::ExcludeUserInputEvents);
            if (shown)
                shown(false);
        }
    }
    future.waitForFinished();
}

} // namespace core::background
