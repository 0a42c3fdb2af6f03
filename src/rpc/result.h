#pragma once

#include <grpcpp/support/status.h>

#include <cstdint>

namespace calls::sdk::detail {

// The one place where gRPC statuses become the link's result codes (calls::sdk::result).
std::int32_t resultCode(const grpc::Status& status);

// Statuses the service end gives for its own reasons; each maps to the result code in its name.
grpc::Status invalidRequest(std::string message);
grpc::Status notStarted();
grpc::Status serviceStopping();
grpc::Status serviceFailure(std::string message);
// Asks the subscriber to subscribe again (the stream fell behind).
grpc::Status subscribeAgain(std::string message);

} // namespace calls::sdk::detail
