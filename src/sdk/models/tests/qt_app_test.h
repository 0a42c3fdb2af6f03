#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>

// The models live on the application's thread and use its event loop.
class QtAppTest : public ::testing::Test {
protected:
    int m_argc = 1;
    char m_name[20] = "sdk_models_tests";
    char* m_argv[2] = {m_name, nullptr};
    QCoreApplication m_app{m_argc, m_argv};
};
