#include "sdk/models/timers.h"

#include <QDebug>
#include <QTimer>

#include "foundation/main_thread.h"

namespace rurud_calls_sdk::impl::utils {

namespace {
constexpr int tickIntervalMs = 1000;
} // namespace

CallTimer::CallTimer() { setObjectName(QStringLiteral("CallTimer")); }

CallTimer& CallTimer::instance()
{
    static CallTimer timer;
    return timer;
}

void CallTimer::start()
{
    ui_utils::ensureMainThread();
    if (!m_timer) {
        if (!m_clock) {
            m_clock.emplace();
            m_clock->start();
        }
        m_timer = new QTimer(this);
        m_timer->setTimerType(Qt::PreciseTimer);
        m_timer->setInterval(tickIntervalMs);
        connect(m_timer, &QTimer::timeout, this, &CallTimer::tick);
    }
    // The clock starts before the tick timer, so a tick never reads less than a whole second.
    m_clock->restart();
    m_timer->start();
}

void CallTimer::stop()
{
    ui_utils::ensureMainThread();
    if (m_timer) {
        m_timer->stop();
    }
    if (m_clock) {
        m_clock->restart();
    }
}

void CallTimer::tick() { Q_EMIT callTimeElapsed(std::chrono::seconds(m_clock->elapsed() / 1000) + m_addition); }

RecordTimer::RecordTimer(QObject* parent)
    : QObject(parent)
    , m_timer(new QTimer(this))
{
    qInfo() << "RecordTimer: created";
    m_timer->setTimerType(Qt::PreciseTimer);
    m_timer->setInterval(tickIntervalMs);
    connect(m_timer, &QTimer::timeout, this, &RecordTimer::tick);
}

RecordTimer::~RecordTimer()
{
    qInfo() << "RecordTimer: destroyed";
    m_timer->stop();
}

void RecordTimer::start(std::chrono::milliseconds lead)
{
    m_lead = lead;
    m_clock.start();
    m_timer->start();
    m_started = false;
    Q_EMIT recordTimeElapsed(-m_lead);
}

void RecordTimer::stop()
{
    m_timer->stop();
    m_started = false;
}

std::chrono::milliseconds RecordTimer::elapsed() const
{
    // Before the first start nothing has been counted.
    const qint64 counted = m_clock.isValid() ? m_clock.elapsed() : 0;
    return std::chrono::milliseconds(counted) - m_lead;
}

void RecordTimer::tick()
{
    if (!m_started && std::chrono::milliseconds(m_clock.elapsed()) >= m_lead) {
        m_started = true;
        Q_EMIT recordStart();
    }
    Q_EMIT recordTimeElapsed(elapsed());
}

} // namespace rurud_calls_sdk::impl::utils
