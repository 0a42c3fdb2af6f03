#pragma once

#include <QThread>

#include <string>
#include <vector>

#include "sdk/contracts/call_auth_provider.h"

// The host's authorisation contract as the tests drive it: requests are kept until the test answers
// them, and each call is journaled with whether it ran on the main thread.
class FakeAuthProvider final : public SDK::CallAuthProvider {
public:
    explicit FakeAuthProvider(std::string user = "user", bool anonym = false)
        : m_user(std::move(user))
        , m_anonym(anonym)
    {
    }

    void loadAuthConfig(SDK::CallAuthConfigCallback callback) override { take("load", std::move(callback)); }
    void refreshAuthConfig(SDK::CallAuthConfigCallback callback) override { take("refresh", std::move(callback)); }
    void storeAuthSession(const calls::AuthSession& session) override
    {
        record("store " + session.sessionKey + " " + std::to_string(session.userId));
    }
    bool hasSameAuthCredentials(const CallAuthProvider& other) const override
    {
        const auto* fake = dynamic_cast<const FakeAuthProvider*>(&other);
        return fake && fake->m_user == m_user;
    }
    bool isAnonym() const override { return m_anonym; }
    calls::ParticipantKeyCommon getSelfExternalId() const override { return selfExternalId; }

    // Answers the oldest request.
    void answer(std::variant<calls::CallAuthConfig, calls::AuthError> result)
    {
        auto callback = std::move(m_callbacks.front());
        m_callbacks.erase(m_callbacks.begin());
        callback(std::move(result));
    }

    std::vector<std::string> journal;
    bool offMainThread = false;
    calls::ParticipantKeyCommon selfExternalId;

private:
    void take(const std::string& what, SDK::CallAuthConfigCallback callback)
    {
        record(what);
        m_callbacks.push_back(std::move(callback));
    }
    void record(const std::string& what)
    {
        offMainThread = offMainThread || QThread::currentThread() != thread();
        journal.push_back(what);
    }

    std::string m_user;
    bool m_anonym;
    std::vector<SDK::CallAuthConfigCallback> m_callbacks;
};
