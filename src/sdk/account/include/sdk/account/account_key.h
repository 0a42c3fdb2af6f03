#pragma once

#include <QDebug>
#include <QHashFunctions>
#include <QMetaType>
#include <QString>

#include <cstddef>
#include <functional>
#include <ostream>
#include <string>

namespace account {

// Names one account everywhere in the calls SDK. The anonymous account, used while no user is
// logged in, is recognised by its text alone.
class AccountKey {
public:
    AccountKey() = default;
    explicit AccountKey(const QString& text);
    explicit AccountKey(QString&& text);

    // A key for a new account: a random UUID in braced, lower-case form.
    static AccountKey generate();
    static AccountKey anonym();

    bool isAnonym() const { return m_isAnonym; }
    QString getInternalId() const { return m_internalId; }
    std::string toStdString() const { return m_internalId.toStdString(); }

    friend bool operator==(const AccountKey& a, const AccountKey& b) { return a.m_internalId == b.m_internalId; }
    friend bool operator!=(const AccountKey& a, const AccountKey& b) { return !(a == b); }
    friend bool operator<(const AccountKey& a, const AccountKey& b)
    {
        return QString::compare(a.m_internalId, b.m_internalId, Qt::CaseSensitive) < 0;
    }

private:
    void setText(QString text);

    QString m_internalId;
    bool m_isAnonym = false;
};

std::ostream& operator<<(std::ostream& stream, const AccountKey& key);
QDebug operator<<(QDebug debug, const AccountKey& key);

inline std::size_t qHash(const AccountKey& key, std::size_t seed = 0) noexcept { return ::qHash(key.getInternalId(), seed); }

} // namespace account

template <>
struct std::hash<account::AccountKey> {
    std::size_t operator()(const account::AccountKey& key) const noexcept { return account::qHash(key, 0); }
};

Q_DECLARE_METATYPE(account::AccountKey)
