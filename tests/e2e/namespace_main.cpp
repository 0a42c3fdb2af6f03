// The tests that need the private namespaces enter them before anything starts a thread.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include "test_namespace.h"

int main(int argc, char* argv[])
{
    rudiv::e2e::enterTestNamespaces();
    QCoreApplication application(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
