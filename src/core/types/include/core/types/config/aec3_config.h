#pragma once

// The tuning of WebRTC's echo canceller 3 as a sparse tree: every group and every parameter is
// optional, and whatever is absent keeps WebRTC's own default. Group and member names are those of
// WebRTC's echo canceller 3 configuration.

#include "core/types/json/json_fwd.h"

#include <boost/hana/adapt_struct.hpp>

#include <cstdint>
#include <optional>

namespace calls {

struct AEC3Config {
    template <class T>
    using Opt = std::optional<T>;
    using Size = std::uint64_t;
    using Int = std::int32_t;

    struct Buffering {
        Opt<Size> excess_render_detection_interval_blocks;
        Opt<Size> max_allowed_excess_render_blocks;
        bool operator==(const Buffering&) const = default;
    };

    struct DelaySelectionThresholds {
        Opt<Int> initial;
        Opt<Int> converged;
        bool operator==(const DelaySelectionThresholds&) const = default;
    };

    struct AlignmentMixing {
        Opt<bool> downmix;
        Opt<bool> adaptive_selection;
        Opt<float> activity_power_threshold;
        Opt<bool> prefer_first_two_channels;
        bool operator==(const AlignmentMixing&) const = default;
    };

    struct Delay {
        Opt<Size> default_delay;
        Opt<Size> down_sampling_factor;
        Opt<Size> num_filters;
        Opt<Size> delay_headroom_samples;
        Opt<Size> hysteresis_limit_blocks;
        Opt<Size> fixed_capture_delay_samples;
        Opt<float> delay_estimate_smoothing;
        Opt<float> delay_estimate_smoothing_delay_found;
        Opt<float> delay_candidate_detection_threshold;
        Opt<DelaySelectionThresholds> delay_selection_thresholds;
        Opt<bool> use_external_delay_estimator;
        Opt<bool> log_warning_on_delay_changes;
        Opt<AlignmentMixing> render_alignment_mixing;
        Opt<AlignmentMixing> capture_alignment_mixing;
        Opt<bool> detect_pre_echo;
        bool operator==(const Delay&) const = default;
    };

    struct RefinedFilter {
        Opt<Size> length_blocks;
        Opt<float> leakage_converged;
        Opt<float> leakage_diverged;
        Opt<float> error_floor;
        Opt<float> error_ceil;
        Opt<float> noise_gate;
        bool operator==(const RefinedFilter&) const = default;
    };

    struct CoarseFilter {
        Opt<Size> length_blocks;
        Opt<float> rate;
        Opt<float> noise_gate;
        bool operator==(const CoarseFilter&) const = default;
    };

    struct Filter {
        Opt<RefinedFilter> refined;
        Opt<CoarseFilter> coarse;
        Opt<RefinedFilter> refined_initial;
        Opt<CoarseFilter> coarse_initial;
        Opt<Size> config_change_duration_blocks;
        Opt<float> initial_state_seconds;
        Opt<Int> coarse_reset_hangover_blocks;
        Opt<bool> conservative_initial_phase;
        Opt<bool> enable_coarse_filter_output_usage;
        Opt<bool> use_linear_filter;
        Opt<bool> high_pass_filter_echo_reference;
        Opt<bool> export_linear_aec_output;
        bool operator==(const Filter&) const = default;
    };

    struct Erle {
        Opt<float> min;
        Opt<float> max_l;
        Opt<float> max_h;
        Opt<bool> onset_detection;
        Opt<Size> num_sections;
        Opt<bool> clamp_quality_estimate_to_zero;
        Opt<bool> clamp_quality_estimate_to_one;
        bool operator==(const Erle&) const = default;
    };

    struct EpStrength {
        Opt<float> default_gain;
        Opt<float> default_len;
        Opt<float> nearend_len;
        Opt<bool> echo_can_saturate;
        Opt<bool> bounded_erl;
        Opt<bool> erle_onset_compensation_in_dominant_nearend;
        Opt<bool> use_conservative_tail_frequency_response;
        bool operator==(const EpStrength&) const = default;
    };

    struct EchoAudibility {
        Opt<float> low_render_limit;
        Opt<float> normal_render_limit;
        Opt<float> floor_power;
        Opt<float> audibility_threshold_lf;
        Opt<float> audibility_threshold_mf;
        Opt<float> audibility_threshold_hf;
        Opt<bool> use_stationarity_properties;
        Opt<bool> use_stationarity_properties_at_init;
        bool operator==(const EchoAudibility&) const = default;
    };

    struct RenderLevels {
        Opt<float> active_render_limit;
        Opt<float> poor_excitation_render_limit;
        Opt<float> poor_excitation_render_limit_ds8;
        Opt<float> render_power_gain_db;
        bool operator==(const RenderLevels&) const = default;
    };

    struct EchoRemovalControl {
        Opt<bool> has_clock_drift;
        Opt<bool> linear_and_stable_echo_path;
        bool operator==(const EchoRemovalControl&) const = default;
    };

    struct EchoModel {
        Opt<Size> noise_floor_hold;
        Opt<float> min_noise_floor_power;
        Opt<float> stationary_gate_slope;
        Opt<float> noise_gate_power;
        Opt<float> noise_gate_slope;
        Opt<Size> render_pre_window_size;
        Opt<Size> render_post_window_size;
        Opt<bool> model_reverb_in_nonlinear_mode;
        bool operator==(const EchoModel&) const = default;
    };

    struct ComfortNoise {
        Opt<float> noise_floor_dbfs;
        bool operator==(const ComfortNoise&) const = default;
    };

    struct MaskingThresholds {
        Opt<float> enr_transparent;
        Opt<float> enr_suppress;
        Opt<float> emr_transparent;
        bool operator==(const MaskingThresholds&) const = default;
    };

    struct Tuning {
        Opt<MaskingThresholds> mask_lf;
        Opt<MaskingThresholds> mask_hf;
        Opt<float> max_inc_factor;
        Opt<float> max_dec_factor_lf;
        bool operator==(const Tuning&) const = default;
    };

    struct DominantNearendDetection {
        Opt<float> enr_threshold;
        Opt<float> enr_exit_threshold;
        Opt<float> snr_threshold;
        Opt<Int> hold_duration;
        Opt<Int> trigger_threshold;
        Opt<bool> use_during_initial_phase;
        Opt<bool> use_unbounded_echo_spectrum;
        bool operator==(const DominantNearendDetection&) const = default;
    };

    struct SubbandRegion {
        Opt<Size> low;
        Opt<Size> high;
        bool operator==(const SubbandRegion&) const = default;
    };

    struct SubbandNearendDetection {
        Opt<Size> nearend_average_blocks;
        Opt<SubbandRegion> subband1;
        Opt<SubbandRegion> subband2;
        Opt<float> nearend_threshold;
        Opt<float> snr_threshold;
        bool operator==(const SubbandNearendDetection&) const = default;
    };

    struct HighBandsSuppression {
        Opt<float> enr_threshold;
        Opt<float> max_gain_during_echo;
        Opt<float> anti_howling_activation_threshold;
        Opt<float> anti_howling_gain;
        bool operator==(const HighBandsSuppression&) const = default;
    };

    struct Suppressor {
        Opt<Size> nearend_average_blocks;
        Opt<Tuning> normal_tuning;
        Opt<Tuning> nearend_tuning;
        Opt<bool> lf_smoothing_during_initial_phase;
        Opt<Int> last_permanent_lf_smoothing_band;
        Opt<Int> last_lf_smoothing_band;
        Opt<Int> last_lf_band;
        Opt<Int> first_hf_band;
        Opt<DominantNearendDetection> dominant_nearend_detection;
        Opt<SubbandNearendDetection> subband_nearend_detection;
        Opt<bool> use_subband_nearend_detection;
        Opt<HighBandsSuppression> high_bands_suppression;
        Opt<float> floor_first_increase;
        Opt<bool> conservative_hf_suppression;
        bool operator==(const Suppressor&) const = default;
    };

    struct MultiChannel {
        Opt<bool> detect_stereo_content;
        Opt<float> stereo_detection_threshold;
        Opt<Int> stereo_detection_timeout_threshold_seconds;
        Opt<float> stereo_detection_hysteresis_seconds;
        bool operator==(const MultiChannel&) const = default;
    };

    Opt<Buffering> buffering;
    Opt<Delay> delay;
    Opt<Filter> filter;
    Opt<Erle> erle;
    Opt<EpStrength> ep_strength;
    Opt<EchoAudibility> echo_audibility;
    Opt<RenderLevels> render_levels;
    Opt<EchoRemovalControl> echo_removal_control;
    Opt<EchoModel> echo_model;
    Opt<ComfortNoise> comfort_noise;
    Opt<Suppressor> suppressor;
    Opt<MultiChannel> multi_channel;

    bool operator==(const AEC3Config&) const = default;
};

} // namespace calls

BOOST_HANA_ADAPT_STRUCT(calls::AEC3Config::Buffering, excess_render_detection_interval_blocks, max_allowed_excess_render_blocks);
BOOST_HANA_ADAPT_STRUCT(calls::AEC3Config::DelaySelectionThresholds, initial, converged);
BOOST_HANA_ADAPT_STRUCT(calls::AEC3Config::AlignmentMixing, downmix, adaptive_selection, activity_power_threshold,
                        prefer_first_two_channels);
BOOST_HANA_ADAPT_STRUCT(calls::AEC3Config::Delay, default_delay, down_sampling_factor, num_filters, delay_headroom_samples,
                        hysteresis_limit_blocks, fixed_capture_delay_samples, delay_estimate_smoothing,
                        delay_estimate_smoothing_delay_found, delay_candidate_detection_threshold, delay_selection_thresholds,
                        use_external_delay_estimator, log_warning_on_delay_changes, render_alignment_mixing,
                        capture_alignment_mixing, detect_pre_echo);
BOOST_HANA_ADAPT_STRUCT(calls::AEC3Config::RefinedFilter, length_blocks, leakage_converged, leakage_diverged, error_floor,
                        error_ceil, noise_gate);
BOOST_HANA_ADAPT_STRUCT(calls::AEC3Config::CoarseFilter, length_blocks, rate, noise_gate);
BOOST_HANA_ADAPT_STRUCT(calls::AEC3Config::Filter, refined, coarse, refined_initial, coarse_initial,
                        config_change_duration_blocks, initial_state_seconds, coarse_reset_hangover_blocks,
                        conservative_initial_phase, enable_coarse_filter_output_usage, use_linear_filter,
                        high_pass_filter_echo_reference, export_linear_aec_output);
BOOST_HANA_ADAPT_STRUCT(calls::AEC3Config::Erle, min, max_l, max_h, onset_detection, num_sections, clamp_quality_estimate_to_zero,
                        clamp_quality_estimate_to_one);
BOOST_HANA_ADAPT_STRUCT(calls::AEC3Config::EpStrength, default_gain, default_len, nearend_len, echo_can_saturate, bounded_erl,
                        erle_onset_compensation_in_dominant_nearend, use_conservative_tail_frequency_response);
BOOST_HANA_ADAPT_STRUCT(calls::AEC3Config::EchoAudibility, low_render_limit, normal_render_limit, floor_power,
                        audibility_threshold_lf, audibility_threshold_mf, audibility_threshold_hf, use_stationarity_properties,
                        use_stationarity_properties_at_init);
BOOST_HANA_ADAPT_STRUCT(calls::AEC3Config::RenderLevels, active_render_limit, poor_excitation_render_limit,
                        poor_excitation_render_limit_ds8, render_power_gain_db);
BOOST_HANA_ADAPT_STRUCT(calls::AEC3Config::EchoRemovalControl, has_clock_drift, linear_and_stable_echo_path);
BOOST_HANA_ADAPT_STRUCT(calls::AEC3Config::EchoModel, noise_floor_hold, min_noise_floor_power, stationary_gate_slope,
                        noise_gate_power, noise_gate_slope, render_pre_window_size, render_post_window_size,
                        model_reverb_in_nonlinear_mode);
BOOST_HANA_ADAPT_STRUCT(calls::AEC3Config::ComfortNoise, noise_floor_dbfs);
BOOST_HANA_ADAPT_STRUCT(calls::AEC3Config::MaskingThresholds, enr_transparent, enr_suppress, emr_transparent);
BOOST_HANA_ADAPT_STRUCT(calls::AEC3Config::Tuning, mask_lf, mask_hf, max_inc_factor, max_dec_factor_lf);
BOOST_HANA_ADAPT_STRUCT(calls::AEC3Config::DominantNearendDetection, enr_threshold, enr_exit_threshold, snr_threshold,
                        hold_duration, trigger_threshold, use_during_initial_phase, use_unbounded_echo_spectrum);
BOOST_HANA_ADAPT_STRUCT(calls::AEC3Config::SubbandRegion, low, high);
BOOST_HANA_ADAPT_STRUCT(calls::AEC3Config::SubbandNearendDetection, nearend_average_blocks, subband1, subband2, nearend_threshold,
                        snr_threshold);
BOOST_HANA_ADAPT_STRUCT(calls::AEC3Config::HighBandsSuppression, enr_threshold, max_gain_during_echo,
                        anti_howling_activation_threshold, anti_howling_gain);
BOOST_HANA_ADAPT_STRUCT(calls::AEC3Config::Suppressor, nearend_average_blocks, normal_tuning, nearend_tuning,
                        lf_smoothing_during_initial_phase, last_permanent_lf_smoothing_band, last_lf_smoothing_band, last_lf_band,
                        first_hf_band, dominant_nearend_detection, subband_nearend_detection, use_subband_nearend_detection,
                        high_bands_suppression, floor_first_increase, conservative_hf_suppression);
BOOST_HANA_ADAPT_STRUCT(calls::AEC3Config::MultiChannel, detect_stereo_content, stereo_detection_threshold,
                        stereo_detection_timeout_threshold_seconds, stereo_detection_hysteresis_seconds);
BOOST_HANA_ADAPT_STRUCT(calls::AEC3Config, buffering, delay, filter, erle, ep_strength, echo_audibility, render_levels,
                        echo_removal_control, echo_model, comfort_noise, suppressor, multi_channel);

CALLS_JSON_EXTERN(calls::AEC3Config)
CALLS_JSON_EXTERN(calls::AEC3Config::Buffering)
CALLS_JSON_EXTERN(calls::AEC3Config::DelaySelectionThresholds)
CALLS_JSON_EXTERN(calls::AEC3Config::AlignmentMixing)
CALLS_JSON_EXTERN(calls::AEC3Config::Delay)
CALLS_JSON_EXTERN(calls::AEC3Config::RefinedFilter)
CALLS_JSON_EXTERN(calls::AEC3Config::CoarseFilter)
CALLS_JSON_EXTERN(calls::AEC3Config::Filter)
CALLS_JSON_EXTERN(calls::AEC3Config::Erle)
CALLS_JSON_EXTERN(calls::AEC3Config::EpStrength)
CALLS_JSON_EXTERN(calls::AEC3Config::EchoAudibility)
CALLS_JSON_EXTERN(calls::AEC3Config::RenderLevels)
CALLS_JSON_EXTERN(calls::AEC3Config::EchoRemovalControl)
CALLS_JSON_EXTERN(calls::AEC3Config::EchoModel)
CALLS_JSON_EXTERN(calls::AEC3Config::ComfortNoise)
CALLS_JSON_EXTERN(calls::AEC3Config::MaskingThresholds)
CALLS_JSON_EXTERN(calls::AEC3Config::Tuning)
CALLS_JSON_EXTERN(calls::AEC3Config::DominantNearendDetection)
CALLS_JSON_EXTERN(calls::AEC3Config::SubbandRegion)
CALLS_JSON_EXTERN(calls::AEC3Config::SubbandNearendDetection)
CALLS_JSON_EXTERN(calls::AEC3Config::HighBandsSuppression)
CALLS_JSON_EXTERN(calls::AEC3Config::Suppressor)
CALLS_JSON_EXTERN(calls::AEC3Config::MultiChannel)
