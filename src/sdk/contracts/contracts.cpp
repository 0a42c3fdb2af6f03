#include "sdk/contracts/contracts_factory.h"

// The interfaces' destructors, defined once so that their type information lives here.
namespace SDK {

JoinConnectionInfoResolver::~JoinConnectionInfoResolver() = default;
FastCallHanguper::~FastCallHanguper() = default;
CallAuthProvider::~CallAuthProvider() = default;
ContractsFactory::~ContractsFactory() = default;

} // namespace SDK
