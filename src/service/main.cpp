#include <openssl/crypto.h>

#include "app/static_registration.h"
#include "controller/app_controller.h"
#include "utils/crash_handler.h"

int main(int argc, char* argv[])
{
    Utils::CrashHandler::instance().prepare();
    // Done before main; the call keeps the registration in the program.
    if (!Zired::StaticRegistration::registered()) {
        return 1;
    }
    // The service's TLS never depends on the machine's OpenSSL configuration file.
    OPENSSL_init_crypto(OPENSSL_INIT_NO_LOAD_CONFIG, nullptr);

    Controllers::AppController controller;
    controller.init();
    return controller.run(argc, argv);
}
