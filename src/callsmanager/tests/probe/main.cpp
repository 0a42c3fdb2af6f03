// Tells whether a calls service program serves the RPC link: starts it in bootstrap mode and waits
// for it to report its RPC port. Exit code 0: it did; 3: it ended or stayed silent; 2: bad usage.
//
// Usage: calls-service-probe <program> <settings folder> <milliseconds>

#include <QCoreApplication>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>

#include "rpc/bootstrap.h"

int main(int argc, char* argv[])
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s <program> <settings folder> <milliseconds>\n", argv[0]);
        return 2;
    }
    QCoreApplication application(argc, argv);
    std::mutex mutex;
    std::condition_variable reported;
    std::optional<std::uint16_t> port;

    calls::sdk::BootstrapServer bootstrap(calls::sdk::Config{});
    bootstrap.subscribe([&](const calls::sdk::ServiceEndpointEvent& event) {
        {
            std::lock_guard lock(mutex);
            port = event.port;
        }
        reported.notify_all();
    });
    bootstrap.start();

    QProcess service;
    service.setProgram(QString::fromLocal8Bit(argv[1]));
    service.setArguments({QStringLiteral("--settings"), QString::fromLocal8Bit(argv[2]), QStringLiteral("--device-id"),
                          QStringLiteral("probe"), QStringLiteral("--bootstrap-port"),
                          QString::number(bootstrap.getPort())});
    service.setStandardInputFile(QProcess::nullDevice());
    service.start();
    if (!service.waitForStarted(10000)) {
        std::fprintf(stderr, "probe: %s did not start\n", argv[1]);
        return 3;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::atoi(argv[3]));
    bool answered = false;
    while (!answered && std::chrono::steady_clock::now() < deadline) {
        std::unique_lock lock(mutex);
        answered = reported.wait_for(lock, std::chrono::milliseconds(100), [&] { return port.has_value(); });
        lock.unlock();
        // A service that has ended will never report.
        service.waitForFinished(0);
        if (!answered && service.state() == QProcess::NotRunning) {
            break;
        }
    }
    service.kill();
    service.waitForFinished(10000);
    bootstrap.stop();
    std::fprintf(stderr, "probe: %s\n", answered ? "the service reported its RPC port" : "no RPC port was reported");
    return answered ? 0 : 3;
}
