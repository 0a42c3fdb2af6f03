#pragma once

#include <QObject>

#include <optional>

#include "sdk/account/toggle_name.h"
#include "sdk/account/toggle_value.h"

namespace account {

// One account's source of feature toggle values, with local overrides. Holders keep a checked
// weak pointer to it. Main thread only.
class Toggles : public QObject {
    Q_OBJECT

public:
    explicit Toggles(QObject* parent = nullptr);
    ~Toggles() override;

    // The source's own value for the name (local overrides aside), or nothing.
    virtual std::optional<ToggleValue> getToggleRaw(ToggleName name) const = 0;
    // The value in force for the name; the disabled value when there is none.
    virtual ToggleValue getToggle(ToggleName name) const = 0;
    // Whether a local override is set for the name.
    virtual bool isLocal(ToggleName name) const = 0;
    virtual void setLocalToggle(ToggleName name, const ToggleValue& value) = 0;
    virtual void unsetLocalToggle(ToggleName name) = 0;
    virtual void resetLocalToggles() = 0;

Q_SIGNALS:
    // A toggle's new value in force.
    void gotUpdated(account::ToggleName name, account::ToggleValue value);
};

// Announces a complete set of toggles freshly received from the server.
class TogglesRequester : public QObject {
    Q_OBJECT

public:
    explicit TogglesRequester(QObject* parent = nullptr);
    ~TogglesRequester() override;

Q_SIGNALS:
    void gotToggles(account::TogglesMap serverToggles);
};

} // namespace account
