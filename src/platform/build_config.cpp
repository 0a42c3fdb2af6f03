#include "platform/build_config.h"

namespace Config {

std::string getClientFriendlyName() { return "Rudiv Desktop"; }

std::string getCompanyFriendlyName() { return "Rudiv"; }

bool sendErrorLogsToCrashServer() { return true; }

} // namespace Config
