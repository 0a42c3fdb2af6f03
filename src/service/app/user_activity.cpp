#include "app/user_activity.h"

#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusReply>
#include <QDebug>

namespace Zired::PlatformFeatures::Impl {

namespace {

const QString kService = QStringLiteral("org.freedesktop.ScreenSaver");
const QString kPath = QStringLiteral("/org/freedesktop/ScreenSaver");
const QString kInterface = QStringLiteral("org.freedesktop.ScreenSaver");
const QString kReason = QStringLiteral("Video call in progress");

} // namespace

std::unique_ptr<UserActivity> UserActivity::create(const char* applicationName)
{
    return create(applicationName, QDBusConnection::sessionBus());
}

std::unique_ptr<UserActivity> UserActivity::create(const char* applicationName, const QDBusConnection& bus)
{
    if (!bus.isConnected()) {
        qCritical() << "Failed to connect to D-Bus session bus to inhibit the screensaver";
        return nullptr;
    }

    auto interface = std::make_unique<QDBusInterface>(kService, kPath, kInterface, bus);
    if (!interface->isValid()) {
        qCritical().noquote() << "Failed to access" << kService << "D-Bus interface";
        return nullptr;
    }

    const QString name = QString::fromLatin1(applicationName ? applicationName : "");
    const QDBusReply<uint> reply = interface->call(QDBus::AutoDetect, QStringLiteral("Inhibit"), name, kReason);
    if (!reply.isValid()) {
        qWarning().noquote().nospace() << "Failed to inhibit ScreenSaver, err: " << reply.error().message() << ' '
                                       << reply.error().name();
        return nullptr;
    }

    const uint cookie = reply.value();
    qDebug().nospace() << "Successfully disabled platform sleep on idle, cookie: " << cookie;
    return std::make_unique<UserActivity>(std::move(interface), cookie);
}

UserActivity::UserActivity(std::unique_ptr<QDBusInterface> interface, unsigned int cookie)
    : m_interface(std::move(interface))
    , m_cookie(cookie)
{
}

UserActivity::~UserActivity()
{
    if (!m_interface) {
        return;
    }
    const QDBusMessage reply = m_interface->call(QDBus::AutoDetect, QStringLiteral("UnInhibit"), static_cast<uint>(m_cookie));
    if (reply.type() != QDBusMessage::ErrorMessage) {
        qDebug() << "Successfully re-enabled platform sleep on idle";
    } else {
        qCritical().nospace() << "Failed to re-enable platform sleep on idle, cookie: " << m_cookie;
    }
}

} // namespace Zired::PlatformFeatures::Impl
