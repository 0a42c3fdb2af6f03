#include "core/auth/impl_base.h"

#include <spdlog/spdlog.h>

namespace calls {

ImplBase::ImplBase() { spdlog::info("ImplBase created"); }

ImplBase::~ImplBase() { spdlog::info("ImplBase destroyed"); }

} // namespace calls
