#pragma once

// Interfaces that the messenger implements and the calls manager calls.

#include <cstdint>
#include <string>

#include "platform/export.h"

namespace Calls {

// The file name of the calls service program, without folder.
class RUDIV_EXPORT ICallsExecutableNameProvider {
public:
    virtual ~ICallsExecutableNameProvider() = default;
    virtual std::string getExecutableName() const = 0;
};

class RUDIV_EXPORT ICallsStatisticSender {
public:
    virtual ~ICallsStatisticSender() = default;
    // How long the calls service took to come up, or that it failed to (duration 0).
    virtual void sendServiceStartStatistic(std::int64_t durationMs, bool failed) = 0;
};

// The observers and data providers of one messenger user. Their operations come with the call and
// data requests of the service; the manager only registers them.
class RUDIV_EXPORT ICallStateObserver {
public:
    virtual ~ICallStateObserver() = default;
};

class RUDIV_EXPORT ICallNotificationsObserver {
public:
    virtual ~ICallNotificationsObserver() = default;
};

class RUDIV_EXPORT IIncomingCallObserver {
public:
    virtual ~IIncomingCallObserver() = default;
};

class RUDIV_EXPORT ICallsDataProvider {
public:
    virtual ~ICallsDataProvider() = default;
};

} // namespace Calls
