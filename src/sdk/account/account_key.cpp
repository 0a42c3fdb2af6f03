#include "sdk/account/account_key.h"

#include <QByteArray>
#include <QUuid>

namespace account {

namespace {
constexpr char kAnonymText[] = "{FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF}";
} // namespace

AccountKey::AccountKey(const QString& text) { setText(text); }

AccountKey::AccountKey(QString&& text) { setText(std::move(text)); }

AccountKey AccountKey::generate() { return AccountKey(QUuid::createUuid().toString(QUuid::WithBraces)); }

AccountKey AccountKey::anonym() { return AccountKey(QString::fromLatin1(kAnonymText)); }

void AccountKey::setText(QString text)
{
    m_internalId = std::move(text);
    // Compared as UTF-8 bytes so that no other text can pass for the anonymous key.
    m_isAnonym = m_internalId.toUtf8() == QByteArray(kAnonymText);
}

std::ostream& operator<<(std::ostream& stream, const AccountKey& key) { return stream << key.toStdString(); }

QDebug operator<<(QDebug debug, const AccountKey& key) { return debug << key.getInternalId(); }

} // namespace account
