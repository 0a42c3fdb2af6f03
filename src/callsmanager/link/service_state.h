#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>

#include "foundation/observer_storage.h"

namespace Calls::Native {

enum class ServiceState : std::int32_t {
    Running = 0,
    Stopped = 1,
};

class IServiceStateObserver {
public:
    virtual ~IServiceStateObserver() = default;
    virtual void onServerStateChanged(ServiceState state) = 0;
};

// The calls service as something to start and stop: the whole state machine, or the process alone.
class IService {
public:
    virtual ~IService() = default;
    virtual bool start() = 0;
    virtual bool stop() = 0;
    virtual void addObserver(std::weak_ptr<IServiceStateObserver> observer) = 0;
    virtual void removeObserver(std::weak_ptr<IServiceStateObserver> observer) = 0;
};

// The data channel to the service, closed whenever the RPC client stops.
class IDataChannel {
public:
    virtual ~IDataChannel() = default;
    virtual void stopProvider() = 0;
};

class IProcess {
public:
    virtual ~IProcess() = default;
    // Set only while the child runs.
    virtual std::optional<std::int64_t> getPid() const = 0;
    // Ends the processes of this user that run the program at `path`.
    virtual void killProcess(const std::filesystem::path& path) = 0;
};

// An observer list that is itself an observer: each state goes on to every live observer.
class ServiceStateObserverComposer final : public IServiceStateObserver,
                                           public Utilities::MethodObserverComposer<IServiceStateObserver> {
public:
    void onServerStateChanged(ServiceState state) override { invoke(&IServiceStateObserver::onServerStateChanged, state); }
};

} // namespace Calls::Native
