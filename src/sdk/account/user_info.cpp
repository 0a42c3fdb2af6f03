#include "sdk/account/user_info.h"

#include <utility>

#include "names.h"

namespace account {

namespace names {

QString placeholder()
{
    static const QString text = QStringLiteral("...");
    return text;
}

QString join(const QString& first, const QString& second)
{
    const QString dots = placeholder();
    QString result;
    if (first != dots) {
        result = first;
    }
    if (!second.isEmpty() && second != dots) {
        if (!result.isEmpty()) {
            result += QLatin1Char(' ');
        }
        result += second;
    }
    return result;
}

} // namespace names

namespace {

QString lookUp(const NameTable& table, NameCase nameCase, bool initial)
{
    for (const NameCase candidate : {nameCase, NameCase::Nominative}) {
        const auto it = table.find(candidate);
        if (it == table.end() || it->second.isEmpty()) {
            continue;
        }
        const QString& name = it->second;
        if (initial && name.size() > 1) {
            return QString(name.front().toUpper()) + QLatin1Char('.');
        }
        return name;
    }
    return names::placeholder();
}

} // namespace

GroupInfo::GroupInfo(EntityId id, QString name, std::int32_t attribute)
    : m_id(std::move(id))
    , m_name(std::move(name))
    , m_attribute(attribute)
{
}

OtherEntityInfo::OtherEntityInfo(EntityId id, QString name)
    : m_id(std::move(id))
    , m_name(std::move(name))
{
}

UserInfo::UserInfo(EntityId id, NameTable firstNames, NameTable lastNames, std::int32_t gender, bool flagA, bool flagB)
    : m_id(std::move(id))
    , m_firstNames(std::move(firstNames))
    , m_lastNames(std::move(lastNames))
    , m_gender(gender)
    , m_flagA(flagA)
    , m_flagB(flagB)
{
}

QString UserInfo::getFirstName(NameCase nameCase, bool initial) const { return lookUp(m_firstNames, nameCase, initial); }

QString UserInfo::getLastName(NameCase nameCase, bool initial) const { return lookUp(m_lastNames, nameCase, initial); }

QString UserInfo::displayName(NameCase nameCase, bool initialFirst, bool initialLast) const
{
    return names::join(getFirstName(nameCase, initialFirst), getLastName(nameCase, initialLast));
}

bool operator==(const UserInfo& a, const UserInfo& b)
{
    return a.m_id == b.m_id && a.m_firstNames == b.m_firstNames && a.m_lastNames == b.m_lastNames && a.m_gender == b.m_gender &&
        a.m_flagA == b.m_flagA;
}

} // namespace account
