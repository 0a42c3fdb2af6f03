#pragma once

#include <optional>

#include "sdk/account/toggles.h"

namespace account {

// Feature toggles of the messenger's account: a fixed table, no server, no local overrides.
class OrvaneTogglesStub final : public Toggles {
    Q_OBJECT

public:
    using Toggles::Toggles;

    std::optional<ToggleValue> getToggleRaw(ToggleName name) const override;
    ToggleValue getToggle(ToggleName name) const override;
    bool isLocal(ToggleName name) const override;
    void setLocalToggle(ToggleName name, const ToggleValue& value) override;
    void unsetLocalToggle(ToggleName name) override;
    void resetLocalToggles() override;
};

} // namespace account
