#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include "app/static_registration.h"

namespace {

using namespace Zired::StaticRegistration;

// Nothing of the service has started in this process: what resolves was registered before main.
TEST(StaticRegistration, ResourceSetsResolveBeforeStartUp)
{
    ASSERT_TRUE(registered());
    ASSERT_FALSE(resourceSets().empty());
    for (const ResourceSet& set : resourceSets()) {
        EXPECT_FALSE(QDir(QString::fromLatin1(set.root)).entryList(QDir::Files).isEmpty()) << set.name;
    }
    EXPECT_TRUE(QFile::exists(QStringLiteral(":/zorimcalls/qml/ZiredPage.qml")));
}

} // namespace
