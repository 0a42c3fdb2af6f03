#pragma once

#include "sdk/account/account_model_bases.h"

namespace account {

// Call tokens reach the calls SDK through the service's call authorisation provider instead; this
// provider answers nothing and never emits.
class OrvaneCallTokenProvider final : public CallTokenProvider {
    Q_OBJECT

public:
    using CallTokenProvider::CallTokenProvider;

    void request(const TokenArgs&) override {}
    void refresh() override {}
    void storeAuthSession(const calls::AuthSession&) override {}
    calls::ParticipantKeyCommon getExternalId(const TokenArgs&) override { return {}; }
    calls::ParticipantKeyCommon getSelfExternalId() const override { return {}; }
};

} // namespace account
