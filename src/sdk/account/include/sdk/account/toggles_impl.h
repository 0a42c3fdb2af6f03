#pragma once

#include <QPointer>
#include <QString>

#include <optional>

#include "sdk/account/toggles.h"

namespace account {

// A toggle source fed by the server's toggle sets, with local overrides kept in an optional JSON
// file so that they survive restarts. The last server set can be cached in a file too, so values
// are known before the server answers again.
class TogglesImpl : public Toggles {
    Q_OBJECT

public:
    struct Files {
        // Where the last server set is kept; empty: not kept.
        QString serverCache;
        // Where the local overrides are kept; empty: memory only.
        QString localOverrides;
    };

    explicit TogglesImpl(Files files = {}, QObject* parent = nullptr);
    ~TogglesImpl() override;

    // Takes the sets the requester announces from now on.
    void listenTo(TogglesRequester* requester);
    // Replaces the server set; emits `gotUpdated` for every name whose value in force changed.
    void setServerToggles(const TogglesMap& serverToggles);

    std::optional<ToggleValue> getToggleRaw(ToggleName name) const override;
    ToggleValue getToggle(ToggleName name) const override;
    bool isLocal(ToggleName name) const override;
    void setLocalToggle(ToggleName name, const ToggleValue& value) override;
    void unsetLocalToggle(ToggleName name) override;
    void resetLocalToggles() override;

private:
    // Emits `gotUpdated` for the names whose value in force differs from `before`'s.
    void notifyChanges(const TogglesMap& serverBefore, const TogglesMap& localBefore);
    static ToggleValue valueInForce(const TogglesMap& server, const TogglesMap& local, ToggleName name);
    void saveLocal() const;

    Files m_files;
    TogglesMap m_server;
    TogglesMap m_local;
    QPointer<TogglesRequester> m_requester;
};

} // namespace account
