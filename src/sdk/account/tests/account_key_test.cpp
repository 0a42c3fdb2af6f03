#include <gtest/gtest.h>

#include <QHash>
#include <QMetaType>
#include <QVariant>

#include <set>
#include <sstream>

#include "sdk/account/account_key.h"

namespace {

using account::AccountKey;

TEST(AccountKeyTest, OnlyTheExactAnonymousTextIsAnonymous)
{
    struct Case {
        const char* text;
        bool anonymous;
    };
    const Case cases[] = {
        {"{FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF}", true},   {"{ffffffff-ffff-ffff-ffff-ffffffffffff}", false},
        {" {FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF}", false}, {"{FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF} ", false},
        {"FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF", false},    {"", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AccountKey(QString::fromUtf8(c.text)).isAnonym(), c.anonymous) << c.text;
    }
    EXPECT_FALSE(AccountKey().isAnonym());
    EXPECT_TRUE(AccountKey::anonym().isAnonym());
    EXPECT_EQ(AccountKey::anonym().getInternalId(), QStringLiteral("{FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF}"));
}

TEST(AccountKeyTest, GeneratedKeysAreBracedLowerCaseAndDistinct)
{
    const AccountKey first = AccountKey::generate();
    const AccountKey second = AccountKey::generate();
    for (const AccountKey& key : {first, second}) {
        const QString text = key.getInternalId();
        EXPECT_EQ(text.size(), 38);
        EXPECT_TRUE(text.startsWith('{') && text.endsWith('}')) << text.toStdString();
        EXPECT_EQ(text, text.toLower());
        EXPECT_FALSE(key.isAnonym());
    }
    EXPECT_NE(first, second);
}

TEST(AccountKeyTest, EqualityHashAndOrderFollowTheText)
{
    const AccountKey a(QStringLiteral("{abc}"));
    const AccountKey sameText(QString(QStringLiteral("{abc}")));
    EXPECT_EQ(a, sameText);
    EXPECT_EQ(qHash(a), qHash(sameText));
    EXPECT_EQ(std::hash<AccountKey>{}(a), qHash(QStringLiteral("{abc}"), 0));

    // Upper-case letters sort before their lower-case forms.
    EXPECT_LT(AccountKey(QStringLiteral("B")), AccountKey(QStringLiteral("a")));
    EXPECT_LT(AccountKey(QStringLiteral("A")), AccountKey(QStringLiteral("a")));
    EXPECT_FALSE(AccountKey(QStringLiteral("a")) < AccountKey(QStringLiteral("a")));

    QHash<AccountKey, int> byKey;
    byKey.insert(a, 1);
    EXPECT_EQ(byKey.value(sameText), 1);
}

TEST(AccountKeyTest, TextFormsKeepNonAsciiCharacters)
{
    const QString text = QStringLiteral("{ключ-é}");
    const AccountKey key(text);
    EXPECT_EQ(key.getInternalId(), text);
    EXPECT_EQ(key.toStdString(), text.toUtf8().toStdString());
    std::ostringstream stream;
    stream << key;
    EXPECT_EQ(stream.str(), text.toUtf8().toStdString());
}

TEST(AccountKeyTest, TravelsAsAQtMetatype)
{
    const AccountKey key = AccountKey::generate();
    const QVariant value = QVariant::fromValue(key);
    EXPECT_EQ(value.value<AccountKey>(), key);
    EXPECT_STREQ(QMetaType::fromType<AccountKey>().name(), "account::AccountKey");
}

} // namespace
