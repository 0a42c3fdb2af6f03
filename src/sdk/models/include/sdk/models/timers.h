#pragma once

#include <QElapsedTimer>
#include <QObject>

#include <chrono>
#include <memory>
#include <optional>

class QTimer;

namespace rurud_calls_sdk::impl::utils {

// The duration of the current call in whole seconds, reported once a second. One per process: a
// new call's start begins the count again.
class CallTimer : public QObject {
    Q_OBJECT

public:
    static CallTimer& instance();

    // Added to every report from the next one on.
    void setAddition(std::chrono::seconds addition) { m_addition = addition; }
    void start();
    // Stops reporting; the next start counts from zero.
    void stop();

Q_SIGNALS:
    void callTimeElapsed(std::chrono::seconds duration);

private:
    CallTimer();
    void tick();

    QTimer* m_timer = nullptr;
    std::optional<QElapsedTimer> m_clock;
    std::chrono::seconds m_addition{0};
};

// The duration of a recording or live stream in milliseconds, reported once a second. A positive
// lead is first counted down (negative reports); recordStart comes once the lead has passed.
class RecordTimer : public QObject {
    Q_OBJECT

public:
    explicit RecordTimer(QObject* parent);
    ~RecordTimer() override;

    void start(std::chrono::milliseconds lead);
    void stop();
    std::chrono::milliseconds elapsed() const;

Q_SIGNALS:
    void recordTimeElapsed(std::chrono::milliseconds duration);
    void recordStart();

private:
    void tick();

    QTimer* m_timer = nullptr;
    QElapsedTimer m_clock;
    std::chrono::milliseconds m_lead{0};
    bool m_started = false;
};

} // namespace rurud_calls_sdk::impl::utils

Q_DECLARE_METATYPE(std::chrono::seconds)
Q_DECLARE_METATYPE(std::chrono::milliseconds)
