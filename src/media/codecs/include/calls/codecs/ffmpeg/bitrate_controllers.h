#pragma once

#include "calls/codecs/ffmpeg/stream_encoder_utils.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

// Rate steering for back ends that cannot take every rate change on the fly: each correction says
// whether the rates are applied to the running encoder or need it initialised again.
namespace calls::codecs::ffmpeg {

struct Ratio {
    std::int32_t num = 1;
    std::int32_t den = 1;
};
std::int64_t scale(std::int64_t value, const Ratio& ratio);

struct Resolution {
    std::int32_t width = 0;
    std::int32_t height = 0;
};

enum class RatesAction : std::int32_t { Apply = 0, Reinitialize = 1 };

struct RatesCorrection {
    BitrateParams params;
    RatesAction action = RatesAction::Apply;
};

struct InitialCorrection {
    BitrateParams params;
    // Set right after a successful initialisation.
    std::optional<std::int64_t> currentAfterInit;
};

class StreamBitrateController {
public:
    virtual ~StreamBitrateController() = default;
    virtual std::string toString() const = 0;
    virtual InitialCorrection correctInitial(Resolution resolution, const BitrateParams& initial) = 0;
    virtual RatesCorrection correctRates(const BitrateParams& requested) = 0;
};

class StreamFramesBitrateController : public StreamBitrateController {
public:
    // Before every frame, with its RTP timestamp (none without a frame).
    virtual std::optional<RatesCorrection> onFrame(std::optional<std::uint32_t> rtpTimestamp) = 0;
};

// H.264 on QSV: keeps the current rate within reach of the maximum of the last initialisation,
// defers frame-rate changes the running encoder can follow, re-initialises on large growth.
class StreamBitrateControllerH264QSV final : public StreamFramesBitrateController {
public:
    struct Config {
        Ratio maxInitialBitrateIncreaseCoeff{59, 2};
        Ratio minCurrentBitrateVsMaxBitrateRatio{2, 3};
        std::int64_t minIntervalBetweenUpdatesRtpTicks = 90000;
        std::uint32_t maxPendingParamsUpdateCount = 10;
    };

    StreamBitrateControllerH264QSV();
    explicit StreamBitrateControllerH264QSV(const Config& config);

    std::string toString() const override;
    InitialCorrection correctInitial(Resolution resolution, const BitrateParams& initial) override;
    RatesCorrection correctRates(const BitrateParams& requested) override;
    std::optional<RatesCorrection> onFrame(std::optional<std::uint32_t> rtpTimestamp) override;

private:
    struct Pending {
        BitrateParams params;
        std::uint32_t updateCount = 0;
        std::optional<std::int64_t> applyAt;
    };

    BitrateParams clampMaximum(const BitrateParams& p) const;
    RatesCorrection replan(const BitrateParams& q);
    RatesCorrection evaluate(const BitrateParams& q);
    bool outsideRunningRange(std::int64_t current) const;

    Config m_config;
    Ratio m_midMaxCoeff;
    BitrateParams m_initParams;
    BitrateParams m_params;
    std::optional<Pending> m_pending;
    bool m_noFrameSinceInit = false;
};

// VAAPI and AMF: re-initialise only on a change beyond a relative deviation, and not sooner than an
// interval after the first frame of the last initialisation.
class StreamBitrateControllerStepwise final : public StreamFramesBitrateController {
public:
    StreamBitrateControllerStepwise(double maxRelativeDeviation, std::int64_t minIntervalBetweenReinitMs);

    std::string toString() const override;
    InitialCorrection correctInitial(Resolution resolution, const BitrateParams& initial) override;
    RatesCorrection correctRates(const BitrateParams& requested) override;
    std::optional<RatesCorrection> onFrame(std::optional<std::uint32_t> rtpTimestamp) override;

private:
    double m_maxRelativeDeviation;
    std::int64_t m_minIntervalBetweenReinit;
    std::int32_t m_initFps = 0;
    std::int64_t m_initCurrent = 0;
    std::int64_t m_allowedDeviation = 0;
    std::optional<std::int64_t> m_firstFrameTs;
    std::int64_t m_lastFrameTs = 0;
    std::optional<BitrateParams> m_pendingParams;
    std::optional<std::int64_t> m_pendingAt;
};

// VP9 on QSV: frame-rate and bitrate floors, re-initialisation on large growth.
class StreamBitrateControllerVP9QSV final : public StreamBitrateController {
public:
    StreamBitrateControllerVP9QSV();
    StreamBitrateControllerVP9QSV(std::int32_t minFPS, const Ratio& maxBitrateIncreaseMult,
                                  const Ratio& maxStartBitrateIncreaseMult);

    std::string toString() const override;
    InitialCorrection correctInitial(Resolution resolution, const BitrateParams& initial) override;
    RatesCorrection correctRates(const BitrateParams& requested) override;

private:
    BitrateParams raiseFps(const BitrateParams& p) const;

    std::int32_t m_minFPS;
    Ratio m_maxBitrateIncreaseMult;
    Ratio m_maxStartBitrateIncreaseMult;
    BitrateParams m_startParams;
    BitrateParams m_lastParams;
};

} // namespace calls::codecs::ffmpeg

template <>
struct fmt::formatter<calls::codecs::ffmpeg::Ratio> : fmt::formatter<std::string_view> {
    template <typename Context>
    auto format(const calls::codecs::ffmpeg::Ratio& r, Context& context) const
    {
        return fmt::format_to(context.out(), "{}/{}", r.num, r.den);
    }
};
