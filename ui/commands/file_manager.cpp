/*
 * Asks the desktop file manager over the D-Bus session bus to show one file selected, without
 * blocking the caller. The fallback runs at once when there is no bus connection. Otherwise a
 * watcher owned by the application object waits for the reply, and the fallback runs later on the
 * UI thread when the call ends in an error or a timeout.
 */
#include "ui/commands/file_manager.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QString>
#include <QStringList>
#include <QUrl>

namespace {

constexpr int kCallTimeoutMs = 5000;

}  // namespace

void ShowInFileManager(const std::filesystem::path& file, std::function<void()> fallback) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        fallback();
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"),
        QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    const QString uri = QUrl::fromLocalFile(QString::fromStdString(file.string())).toString();
    call << QStringList{uri} << QString();
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, kCallTimeoutMs),
                                                QCoreApplication::instance());
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, QCoreApplication::instance(),
                     [watcher, fallback = std::move(fallback)] {
                         // deleteLater only takes effect after this slot returns, so reading
                         // isError on the next line is still valid.
                         watcher->deleteLater();
                         if (watcher->isError()) {
                             fallback();
                         }
                     });
}
