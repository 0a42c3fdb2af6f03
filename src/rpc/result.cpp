#include "result.h"

#include "rpc/types.h"

namespace calls::sdk::detail {

std::int32_t resultCode(const grpc::Status& status)
{
    switch (status.error_code()) {
    case grpc::StatusCode::OK:
        return result::Success;
    case grpc::StatusCode::INVALID_ARGUMENT:
    case grpc::StatusCode::OUT_OF_RANGE:
        return result::InvalidRequest;
    case grpc::StatusCode::UNAVAILABLE:
    case grpc::StatusCode::CANCELLED:
        return result::TransportError;
    case grpc::StatusCode::ABORTED:
        return result::ServiceStopped;
    case grpc::StatusCode::DEADLINE_EXCEEDED:
        return result::TimeToLiveExpired;
    default:
        return result::ServiceFailure;
    }
}

grpc::Status invalidRequest(std::string message) { return {grpc::StatusCode::INVALID_ARGUMENT, std::move(message)}; }

grpc::Status notStarted() { return {grpc::StatusCode::UNAVAILABLE, "the service is not serving yet"}; }

grpc::Status serviceStopping() { return {grpc::StatusCode::ABORTED, "the service is stopping"}; }

grpc::Status serviceFailure(std::string message) { return {grpc::StatusCode::UNKNOWN, std::move(message)}; }

grpc::Status subscribeAgain(std::string message) { return {grpc::StatusCode::DEADLINE_EXCEEDED, std::move(message)}; }

} // namespace calls::sdk::detail
