#pragma once

#include <memory>

class QDBusConnection;
class QDBusInterface;

namespace Zired::PlatformFeatures::Impl {

// Keeps the desktop from blanking the screen, starting the screen saver or suspending for
// idleness while the object lives, through the freedesktop screen-saver service.
class UserActivity {
public:
    // Asks the service on the session bus to inhibit idleness under the given application name
    // (Latin-1; null or empty is sent as an empty text). Empty when that is not possible.
    static std::unique_ptr<UserActivity> create(const char* applicationName);
    // The same over the given bus connection.
    static std::unique_ptr<UserActivity> create(const char* applicationName, const QDBusConnection& bus);

    UserActivity(std::unique_ptr<QDBusInterface> interface, unsigned int cookie);
    // Hands the cookie back to the service.
    ~UserActivity();

    UserActivity(const UserActivity&) = delete;
    UserActivity& operator=(const UserActivity&) = delete;

    unsigned int cookie() const { return m_cookie; }

private:
    std::unique_ptr<QDBusInterface> m_interface;
    unsigned int m_cookie;
};

} // namespace Zired::PlatformFeatures::Impl
