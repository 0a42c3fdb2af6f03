#pragma once

#include <QObject>

#include <cstdint>

namespace account {

// Names one unmanaged model within the process.
using ModelId = std::uint64_t;

class UnmanagedModelBase;

// Tracks the unmanaged models constructed over it without owning them.
class UnmanagedContainer {
public:
    virtual void registerModel(UnmanagedModelBase* model) = 0;

protected:
    // Never deleted through this type.
    ~UnmanagedContainer() = default;
};

// Base of the in-call data models: owned by whoever asked for them, tracked by their container
// under a process-wide id. Main thread only: the id counter is not synchronised.
class UnmanagedModelBase : public QObject {
    Q_OBJECT

public:
    // Takes the next model id and registers the model with `container` (never null).
    explicit UnmanagedModelBase(UnmanagedContainer* container);
    // Announces gotDeleted before the QObject part is torn down.
    ~UnmanagedModelBase() override;

    bool isActive() const { return m_active; }
    ModelId getId() const { return m_id; }

    // Drops the model's connections to itself and marks it inactive; concrete models call it when
    // they end their work.
    void deactivate();

Q_SIGNALS:
    void gotDeleted(ModelId id);

private:
    ModelId m_id;
    bool m_active = true;
};

} // namespace account
