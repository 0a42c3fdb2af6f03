#pragma once

#include "proto/link.pb.h"

namespace calls::sdk {
namespace wire = ::rudiv::rpc::wire;
} // namespace calls::sdk
