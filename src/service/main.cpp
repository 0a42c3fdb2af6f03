#include <openssl/crypto.h>

#include "controller/app_controller.h"

int main(int argc, char* argv[])
{
    // The service's TLS never depends on the machine's OpenSSL configuration file.
    OPENSSL_init_crypto(OPENSSL_INIT_NO_LOAD_CONFIG, nullptr);

    Controllers::AppController controller;
    controller.init();
    return controller.run(argc, argv);
}
