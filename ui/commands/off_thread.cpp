/*
 * Runs work on a QThread made for it. The finished signal is delivered to the application object,
 * so then runs on the UI thread, after which the thread object is deleted.
 */
#include "ui/commands/off_thread.h"

#include <QCoreApplication>
#include <QThread>

void RunOffUiThread(std::function<void()> work, std::function<void()> then) {
    QThread* thread = QThread::create(std::move(work));
    QObject::connect(thread, &QThread::finished, QCoreApplication::instance(),
                     [thread, then = std::move(then)] {
                         thread->deleteLater();
                         then();
                     });
    // Quitting waits for running work, because destroying a running QThread is not allowed.
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, thread,
                     [thread] { thread->wait(); });
    thread->start();
}
