// calls-host: a messenger host for the calls library. It starts the calls service through the
// library, logs its user in, runs the commands it is given once logged in, then reads further
// commands from standard input until "quit", SIGINT or SIGTERM, and stops the library (and with it
// the service) before it exits. The end of the input only ends the commands.

#include <QCoreApplication>
#include <QMetaObject>
#include <QTimer>

#include <signal.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>

#include "host_options.h"
#include "host_session.h"

namespace {

// Posts the end of the host to the application's loop; called from helper threads.
void requestQuit()
{
    if (auto* application = QCoreApplication::instance()) {
        QMetaObject::invokeMethod(application, &QCoreApplication::quit, Qt::QueuedConnection);
    }
}

} // namespace

int main(int argc, char* argv[])
{
    // Every thread started from here on inherits the mask, so the signals reach sigwait only.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    QCoreApplication application(argc, argv);
    const auto parsed = CallsHost::parseOptions(QCoreApplication::arguments());
    if (const auto* problem = std::get_if<std::string>(&parsed)) {
        std::fprintf(stderr, "%s\n", problem->c_str());
        const auto arguments = QCoreApplication::arguments();
        return arguments.contains(QStringLiteral("--help")) || arguments.contains(QStringLiteral("-h")) ? 0 : 2;
    }

    CallsHost::Printer printer;
    const auto& options = std::get<CallsHost::HostOptions>(parsed);
    CallsHost::HostSession session(options, printer);
    if (options.exitAfterSeconds) {
        QTimer::singleShot(std::chrono::seconds(*options.exitAfterSeconds), &application, &QCoreApplication::quit);
    }
    if (!session.start()) {
        return 1;
    }

    std::thread([stopSignals] {
        int received = 0;
        sigwait(&stopSignals, &received);
        requestQuit();
    }).detach();
    // The reader keeps running until the process ends; once the loop has quit its lines are dropped.
    static std::atomic<bool> closing{false};
    std::thread([&session] {
        for (std::string line; std::getline(std::cin, line);) {
            if (line == "quit" || line == "exit") {
                requestQuit();
                return;
            }
            if (closing.load()) {
                return;
            }
            session.execute(line);
        }
    }).detach();

    const int result = QCoreApplication::exec();
    closing.store(true);
    session.stop();
    // The helper threads may still be blocked in their reads; they end with the process.
    std::fflush(stdout);
    std::_Exit(result);
}
