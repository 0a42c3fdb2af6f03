#pragma once

// The calls core facade over the engine's fakes: the engine's other half attaches a fake transport
// and signaling client when the facade starts the core, and journals what it was asked.

#include "core/engine/calls_sdk_facade.h"
#include "engine_fakes.h"

#include <memory>
#include <string>

namespace calls::engine_test {

struct SignalingConfig {
    std::string appVersion;
    std::string clientType = "DESKTOP";
    bool flag = false;
};

// What the facade's start leaves with the engine: the fakes the engine's other half attached, and
// what it was asked.
struct Attached {
    std::shared_ptr<FakeTransport> transport = std::make_shared<FakeTransport>();
    std::shared_ptr<FakeSignalingClient> signaling = std::make_shared<FakeSignalingClient>();
    Journal steps;
};

// The one a test's facade attaches; set by the test before the start.
inline Attached*& attached()
{
    static Attached* current = nullptr;
    return current;
}

template <class Engine>
struct FacadePart2 {
    static void subscribeJsonMessages(Engine&) { attached()->steps.add("subscribeJsonMessages"); }
    static void resumeCall(Engine&) { attached()->steps.add("resumeCall"); }
    static void createSignalingClient(Engine& engine, const SignalingConfig& config)
    {
        attached()->steps.add("signaling " + config.clientType + " " + config.appVersion + " " + std::to_string(config.flag));
        engine.m_signaling = attached()->signaling;
    }
    static void initTransport(Engine& engine, const int& transport)
    {
        attached()->steps.add("transport " + std::to_string(transport));
        engine.m_transport = attached()->transport;
    }
};

struct FacadeEnv : FakeEnv {
    using SignalingConfig = engine_test::SignalingConfig;
    template <class Engine>
    using Part2 = FacadePart2<Engine>;
};

} // namespace calls::engine_test
