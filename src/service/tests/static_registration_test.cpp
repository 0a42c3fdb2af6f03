#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QQmlComponent>
#include <QQmlEngine>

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

TEST(StaticRegistration, EveryModuleImportsWithoutAnImportPath)
{
    if (qmlModules().empty()) {
        GTEST_SKIP() << "no QML module is linked into the program yet";
    }
    static int argc = 1;
    static char name[] = "service_tests";
    static char* argv[] = {name, nullptr};
    std::unique_ptr<QCoreApplication> application;
    if (!QCoreApplication::instance()) {
        application = std::make_unique<QCoreApplication>(argc, argv);
    }
    for (const QmlModule& module : qmlModules()) {
        QQmlEngine engine;
        engine.setImportPathList({QStringLiteral("qrc:/qt/qml")});
        QQmlComponent component(&engine);
        component.setData(QByteArray("import QtQml\nimport ") + module.uri + "\nQtObject {}\n", QUrl());
        EXPECT_FALSE(component.isError()) << module.uri << ": " << component.errorString().toStdString();
    }
}

} // namespace
