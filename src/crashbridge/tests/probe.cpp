// A messenger in miniature for the upload tests: points the reporting SDK at the stand-in, sets up
// the crash reporter plug-in, logs user 1001 in and then does what it is told:
//   crashbridge-probe <report url> <authority file> <data folder> start|nonfatal|crash
// It prints one line once done and waits to be stopped.
#include "crashbridge/crash_reports.h"
#include "pellix/pellix.h"
#include "platform/logger.h"

#include <pthread.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

int main(int argc, char* argv[])
{
    if (argc != 5)
        return 2;
    pellix_set_api_endpoint(argv[1]);
    pellix_set_ssl_cainfo(argv[2], nullptr);
    pellix_set_proxy_info(1, nullptr, false, nullptr, nullptr);
    auto reporter =
        CrashReports::instantiateCrashReporter({argv[3],
                                                CrashReports::AppKey("probekey"),
                                                {1},
                                                CrashReports::StringParam<CrashReports::ProductVersionNameToken>("1.0")});
    Logger::logUserId("1001");

    const std::string action = argv[4];
    if (action == "nonfatal") {
        std::thread([] {
            pthread_setname_np(pthread_self(), "probe-sender");
            CrashReports::sendNonFatalEventFromHere();
        }).join();
    } else if (action == "crash") {
        std::puts("crashing");
        std::fflush(stdout);
        std::abort();
    }
    std::puts(action.c_str());
    std::fflush(stdout);
    for (;;)
        pause();
}
