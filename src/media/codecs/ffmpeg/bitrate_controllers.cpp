#include "calls/codecs/ffmpeg/bitrate_controllers.h"

#include <foundation/assert.h>

#include <spdlog/spdlog.h>

extern "C" {
#include <libavutil/mathematics.h>
}

#include <cmath>
#include <cstdlib>

namespace calls::codecs::ffmpeg {

std::int64_t scale(std::int64_t value, const Ratio& ratio) { return av_rescale(value, ratio.num, ratio.den); }

namespace {

Ratio inverse(const Ratio& r) { return {r.den, r.num}; }

} // namespace

StreamBitrateControllerH264QSV::StreamBitrateControllerH264QSV()
    : StreamBitrateControllerH264QSV(Config{})
{
}

StreamBitrateControllerH264QSV::StreamBitrateControllerH264QSV(const Config& config)
    : m_config(config)
    , m_midMaxCoeff{config.minCurrentBitrateVsMaxBitrateRatio.num + config.minCurrentBitrateVsMaxBitrateRatio.den,
                    2 * config.minCurrentBitrateVsMaxBitrateRatio.num}
{
    CALLS_ASSERT(m_config.minCurrentBitrateVsMaxBitrateRatio.num > 0 && m_config.minCurrentBitrateVsMaxBitrateRatio.den > 0 &&
                 m_config.minCurrentBitrateVsMaxBitrateRatio.num < m_config.minCurrentBitrateVsMaxBitrateRatio.den);
    CALLS_ASSERT(m_config.maxInitialBitrateIncreaseCoeff.num > m_config.maxInitialBitrateIncreaseCoeff.den &&
                 m_config.maxInitialBitrateIncreaseCoeff.den > 0);
    CALLS_ASSERT(m_config.minIntervalBetweenUpdatesRtpTicks >= 0);
}

std::string StreamBitrateControllerH264QSV::toString() const
{
    return fmt::format("BitrateController-H264-QSV(maxInitialBitrateIncrease={}, minCurrentVsMaxBitrate={}, "
                       "minIntervalBetweenUpdates={}, maxPendingParamsUpdateCount={})",
                       m_config.maxInitialBitrateIncreaseCoeff, m_config.minCurrentBitrateVsMaxBitrateRatio,
                       m_config.minIntervalBetweenUpdatesRtpTicks, m_config.maxPendingParamsUpdateCount);
}

BitrateParams StreamBitrateControllerH264QSV::clampMaximum(const BitrateParams& p) const
{
    auto clamped = p;
    clamped.max = std::min(std::max(p.max, p.cur), scale(p.cur, inverse(m_config.minCurrentBitrateVsMaxBitrateRatio)));
    return clamped;
}

bool StreamBitrateControllerH264QSV::outsideRunningRange(std::int64_t current) const
{
    return current > m_params.max || current < scale(m_params.max, m_config.minCurrentBitrateVsMaxBitrateRatio);
}

InitialCorrection StreamBitrateControllerH264QSV::correctInitial(Resolution, const BitrateParams& initial)
{
    m_initParams = m_params = clampMaximum(initial);
    m_noFrameSinceInit = true;
    return {initial, initial.cur};
}

RatesCorrection StreamBitrateControllerH264QSV::correctRates(const BitrateParams& requested)
{
    const auto q = clampMaximum(requested);
    if (m_noFrameSinceInit) {
        return replan(q);
    }
    if (q.fps != m_params.fps) {
        const auto t = rescaleToFps(q, m_params.fps);
        if (outsideRunningRange(t.cur)) {
            return replan(q);
        }
        m_params.cur = t.cur;
        m_params.min = std::min(t.min, t.cur);
        if (m_pending) {
            m_pending->params = q;
            ++m_pending->updateCount;
            m_pending->applyAt.reset();
        } else {
            m_pending = Pending{q, 0, std::nullopt};
        }
        spdlog::trace("BitrateController-H264-QSV updates pending rates to: {}", m_pending->params);
        return {m_params, RatesAction::Apply};
    }
    if (q.max == m_params.max) {
        return {q, RatesAction::Apply};
    }
    if (outsideRunningRange(q.cur)) {
        return replan(q);
    }
    m_params.cur = q.cur;
    m_params.min = std::min(q.min, q.cur);
    m_pending.reset();
    return {m_params, RatesAction::Apply};
}

RatesCorrection StreamBitrateControllerH264QSV::replan(const BitrateParams& q)
{
    m_pending.reset();
    m_noFrameSinceInit = true;
    auto planned = q;
    planned.max = scale(q.cur, m_midMaxCoeff);
    return evaluate(planned);
}

RatesCorrection StreamBitrateControllerH264QSV::evaluate(const BitrateParams& q)
{
    const auto t = rescaleToFps(q, m_initParams.fps);
    const auto k = m_config.maxInitialBitrateIncreaseCoeff;
    if (t.cur > scale(m_initParams.cur, k)) {
        spdlog::info("BitrateController-H264-QSV detected great change in CurrentBitrate {} -> {}, need to re-init encoder",
                     m_initParams.cur, t.cur);
        m_params = q;
        return {q, RatesAction::Reinitialize};
    }
    const auto limit = scale(m_initParams.max, k);
    if (t.max <= limit) {
        m_params = q;
        return {q, RatesAction::Apply};
    }
    if (t.cur > limit) {
        spdlog::info("BitrateController-H264-QSV detected great change in MaxBitrate {} -> {}, need to re-init encoder",
                     m_initParams.max, t.max);
        m_params = q;
        return {q, RatesAction::Reinitialize};
    }
    m_params = q;
    m_params.max = rescaleValue(limit, m_initParams.fps, q.fps);
    return {m_params, RatesAction::Apply};
}

std::optional<RatesCorrection> StreamBitrateControllerH264QSV::onFrame(std::optional<std::uint32_t> rtpTimestamp)
{
    m_noFrameSinceInit = false;
    if (!rtpTimestamp || !m_pending) {
        return std::nullopt;
    }
    const auto ts = static_cast<std::int64_t>(*rtpTimestamp);
    const bool tooMany = m_pending->updateCount > m_config.maxPendingParamsUpdateCount;
    if (!m_pending->applyAt) {
        if (!tooMany) {
            m_pending->applyAt = ts + m_config.minIntervalBetweenUpdatesRtpTicks;
            spdlog::trace("BitrateController-H264-QSV updates pending timestamp to: {}", *m_pending->applyAt);
            return std::nullopt;
        }
    } else if (ts < *m_pending->applyAt && !tooMany) {
        return std::nullopt;
    }
    spdlog::trace("BitrateController-H264-QSV applies pending change at: {}", ts);
    const auto params = m_pending->params;
    m_pending.reset();
    return evaluate(params);
}

StreamBitrateControllerStepwise::StreamBitrateControllerStepwise(double maxRelativeDeviation,
                                                                 std::int64_t minIntervalBetweenReinitMs)
    : m_maxRelativeDeviation(maxRelativeDeviation)
    , m_minIntervalBetweenReinit(av_rescale(minIntervalBetweenReinitMs, 90000, 1000))
{
}

std::string StreamBitrateControllerStepwise::toString() const
{
    return fmt::format("BitrateController-VAAPI maxRelativeDeviation={} minIntervalBetweenReinit={} [rtp-ticks]",
                       m_maxRelativeDeviation, m_minIntervalBetweenReinit);
}

InitialCorrection StreamBitrateControllerStepwise::correctInitial(Resolution, const BitrateParams& initial)
{
    m_initFps = initial.fps;
    m_initCurrent = initial.cur;
    m_allowedDeviation = static_cast<std::int64_t>(std::ceil(static_cast<double>(initial.cur) * m_maxRelativeDeviation));
    m_pendingParams.reset();
    m_pendingAt.reset();
    m_firstFrameTs.reset();
    m_lastFrameTs = 0;
    return {initial, std::nullopt};
}

RatesCorrection StreamBitrateControllerStepwise::correctRates(const BitrateParams& p)
{
    if (p.fps <= 0) {
        return {p, RatesAction::Apply};
    }
    const auto d = std::llabs(rescaleValue(p.cur, p.fps, m_initFps) - m_initCurrent);
    if (m_pendingParams) {
        if (d <= m_allowedDeviation) {
            m_pendingParams.reset();
            m_pendingAt.reset();
            spdlog::trace("StreamBitrateController-VAAPI pending bitrate change cancelled");
        } else {
            m_pendingParams = p;
        }
        return {p, RatesAction::Apply};
    }
    if (d <= m_allowedDeviation) {
        return {p, RatesAction::Apply};
    }
    if (!m_firstFrameTs) {
        m_pendingParams = p;
        m_pendingAt.reset();
        return {p, RatesAction::Apply};
    }
    if (m_lastFrameTs - *m_firstFrameTs >= m_minIntervalBetweenReinit) {
        return {p, RatesAction::Reinitialize};
    }
    m_pendingParams = p;
    m_pendingAt = *m_firstFrameTs + m_minIntervalBetweenReinit;
    spdlog::trace("StreamBitrateController-VAAPI initiated pending bitrate change at {} ts (from {} ts)", *m_pendingAt,
                  *m_firstFrameTs);
    return {p, RatesAction::Apply};
}

std::optional<RatesCorrection> StreamBitrateControllerStepwise::onFrame(std::optional<std::uint32_t> rtpTimestamp)
{
    if (!rtpTimestamp) {
        return std::nullopt;
    }
    m_lastFrameTs = static_cast<std::int64_t>(*rtpTimestamp);
    if (!m_firstFrameTs) {
        m_firstFrameTs = m_lastFrameTs;
        spdlog::trace("StreamBitrateController-VAAPI initial frame ts = {}", m_lastFrameTs);
        return std::nullopt;
    }
    if (!m_pendingParams) {
        return std::nullopt;
    }
    spdlog::trace("StreamBitrateController-VAAPI frame ts = {}", m_lastFrameTs);
    if (m_pendingAt) {
        if (*m_pendingAt > m_lastFrameTs) {
            return std::nullopt;
        }
        return RatesCorrection{*m_pendingParams, RatesAction::Reinitialize};
    }
    m_pendingAt = m_lastFrameTs + m_minIntervalBetweenReinit;
    spdlog::trace("StreamBitrateController-VAAPI updated pending bitrate change at {} ts (from {} ts)", *m_pendingAt,
                  *m_firstFrameTs);
    return std::nullopt;
}

StreamBitrateControllerVP9QSV::StreamBitrateControllerVP9QSV()
    : StreamBitrateControllerVP9QSV(20, {9, 4}, {15, 2})
{
}

StreamBitrateControllerVP9QSV::StreamBitrateControllerVP9QSV(std::int32_t minFPS, const Ratio& maxBitrateIncreaseMult,
                                                             const Ratio& maxStartBitrateIncreaseMult)
    : m_minFPS(minFPS)
    , m_maxBitrateIncreaseMult(maxBitrateIncreaseMult)
    , m_maxStartBitrateIncreaseMult(maxStartBitrateIncreaseMult)
{
}

std::string StreamBitrateControllerVP9QSV::toString() const
{
    return fmt::format("BitrateController-VP9-QSV(minFPS={}, maxBitrateIncreaseMult={}, maxStartBitrateIncreaseMult={})",
                       m_minFPS, m_maxBitrateIncreaseMult, m_maxStartBitrateIncreaseMult);
}

BitrateParams StreamBitrateControllerVP9QSV::raiseFps(const BitrateParams& p) const
{
    return p.fps < m_minFPS ? rescaleToFps(p, m_minFPS) : p;
}

InitialCorrection StreamBitrateControllerVP9QSV::correctInitial(Resolution resolution, const BitrateParams& initial)
{
    auto c = raiseFps(initial);
    const std::int64_t floor = std::min(resolution.width, resolution.height) >= 512 ? 400000 : 360000;
    c.max = std::max(c.max, floor);
    std::optional<std::int64_t> after;
    if (c.cur < floor) {
        after = c.cur;
        c.cur = floor;
    }
    m_startParams = c;
    return {c, after};
}

RatesCorrection StreamBitrateControllerVP9QSV::correctRates(const BitrateParams& requested)
{
    const auto c = raiseFps(requested);
    const bool reinit = c.cur > scale(m_startParams.cur, m_maxStartBitrateIncreaseMult) ||
        c.cur > scale(std::max(m_lastParams.cur, m_startParams.cur), m_maxBitrateIncreaseMult) ||
        c.max > scale(m_startParams.max, m_maxStartBitrateIncreaseMult) ||
        c.max > scale(std::max(m_startParams.max, m_lastParams.max), m_maxBitrateIncreaseMult);
    m_lastParams = c;
    return {c, reinit ? RatesAction::Reinitialize : RatesAction::Apply};
}

} // namespace calls::codecs::ffmpeg
