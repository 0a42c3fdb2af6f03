#include <spdlog/spdlog.h>

#include <QGuiApplication>

#include "platform/version.h"

int main(int argc, char* argv[])
{
    spdlog::info("main(): Starting rudiv-erivoru {}", Platform::kVersion);
    QGuiApplication app(argc, argv);
    spdlog::info("main(): platform {}, nothing to serve yet, exiting", QGuiApplication::platformName().toStdString());
    return 0;
}
