#include "core/types/webrtc/echo_canceller3_config.h"

#include "core/types/json/json.h"
#include "foundation/json_body.h"

#include <array>
#include <fstream>
#include <iterator>
#include <sstream>

namespace calls {

namespace {

using Config = webrtc::EchoCanceller3Config;

template <class To, class From>
void set(To& to, const std::optional<From>& from)
{
    if (from) {
        to = static_cast<To>(*from);
    }
}

// Applies a present group with `apply`.
template <class Group, class To, class Apply>
void group(const std::optional<Group>& from, To& to, Apply apply)
{
    if (from) {
        apply(*from, to);
    }
}

void apply(const AEC3Config::DelaySelectionThresholds& from, Config::Delay::DelaySelectionThresholds& to)
{
    set(to.initial, from.initial);
    set(to.converged, from.converged);
}

void apply(const AEC3Config::AlignmentMixing& from, Config::Delay::AlignmentMixing& to)
{
    set(to.downmix, from.downmix);
    set(to.adaptive_selection, from.adaptive_selection);
    set(to.activity_power_threshold, from.activity_power_threshold);
    set(to.prefer_first_two_channels, from.prefer_first_two_channels);
}

void apply(const AEC3Config::Buffering& from, Config::Buffering& to)
{
    set(to.excess_render_detection_interval_blocks, from.excess_render_detection_interval_blocks);
    set(to.max_allowed_excess_render_blocks, from.max_allowed_excess_render_blocks);
}

void apply(const AEC3Config::Delay& from, Config::Delay& to)
{
    set(to.default_delay, from.default_delay);
    set(to.down_sampling_factor, from.down_sampling_factor);
    set(to.num_filters, from.num_filters);
    set(to.delay_headroom_samples, from.delay_headroom_samples);
    set(to.hysteresis_limit_blocks, from.hysteresis_limit_blocks);
    set(to.fixed_capture_delay_samples, from.fixed_capture_delay_samples);
    set(to.delay_estimate_smoothing, from.delay_estimate_smoothing);
    set(to.delay_estimate_smoothing_delay_found, from.delay_estimate_smoothing_delay_found);
    set(to.delay_candidate_detection_threshold, from.delay_candidate_detection_threshold);
    group(from.delay_selection_thresholds, to.delay_selection_thresholds, [](auto& f, auto& t) { apply(f, t); });
    set(to.use_external_delay_estimator, from.use_external_delay_estimator);
    set(to.log_warning_on_delay_changes, from.log_warning_on_delay_changes);
    group(from.render_alignment_mixing, to.render_alignment_mixing, [](auto& f, auto& t) { apply(f, t); });
    group(from.capture_alignment_mixing, to.capture_alignment_mixing, [](auto& f, auto& t) { apply(f, t); });
    set(to.detect_pre_echo, from.detect_pre_echo);
}

void apply(const AEC3Config::RefinedFilter& from, Config::Filter::RefinedConfiguration& to)
{
    set(to.length_blocks, from.length_blocks);
    set(to.leakage_converged, from.leakage_converged);
    set(to.leakage_diverged, from.leakage_diverged);
    set(to.error_floor, from.error_floor);
    set(to.error_ceil, from.error_ceil);
    set(to.noise_gate, from.noise_gate);
}

void apply(const AEC3Config::CoarseFilter& from, Config::Filter::CoarseConfiguration& to)
{
    set(to.length_blocks, from.length_blocks);
    set(to.rate, from.rate);
    set(to.noise_gate, from.noise_gate);
}

void apply(const AEC3Config::Filter& from, Config::Filter& to)
{
    group(from.refined, to.refined, [](auto& f, auto& t) { apply(f, t); });
    group(from.coarse, to.coarse, [](auto& f, auto& t) { apply(f, t); });
    group(from.refined_initial, to.refined_initial, [](auto& f, auto& t) { apply(f, t); });
    group(from.coarse_initial, to.coarse_initial, [](auto& f, auto& t) { apply(f, t); });
    set(to.config_change_duration_blocks, from.config_change_duration_blocks);
    set(to.initial_state_seconds, from.initial_state_seconds);
    set(to.coarse_reset_hangover_blocks, from.coarse_reset_hangover_blocks);
    set(to.conservative_initial_phase, from.conservative_initial_phase);
    set(to.enable_coarse_filter_output_usage, from.enable_coarse_filter_output_usage);
    set(to.use_linear_filter, from.use_linear_filter);
    set(to.high_pass_filter_echo_reference, from.high_pass_filter_echo_reference);
    set(to.export_linear_aec_output, from.export_linear_aec_output);
}

void apply(const AEC3Config::Erle& from, Config::Erle& to)
{
    set(to.min, from.min);
    set(to.max_l, from.max_l);
    set(to.max_h, from.max_h);
    set(to.onset_detection, from.onset_detection);
    set(to.num_sections, from.num_sections);
    set(to.clamp_quality_estimate_to_zero, from.clamp_quality_estimate_to_zero);
    set(to.clamp_quality_estimate_to_one, from.clamp_quality_estimate_to_one);
}

void apply(const AEC3Config::EpStrength& from, Config::EpStrength& to)
{
    set(to.default_gain, from.default_gain);
    set(to.default_len, from.default_len);
    set(to.nearend_len, from.nearend_len);
    set(to.echo_can_saturate, from.echo_can_saturate);
    set(to.bounded_erl, from.bounded_erl);
    set(to.erle_onset_compensation_in_dominant_nearend, from.erle_onset_compensation_in_dominant_nearend);
    set(to.use_conservative_tail_frequency_response, from.use_conservative_tail_frequency_response);
}

void apply(const AEC3Config::EchoAudibility& from, Config::EchoAudibility& to)
{
    set(to.low_render_limit, from.low_render_limit);
    set(to.normal_render_limit, from.normal_render_limit);
    set(to.floor_power, from.floor_power);
    set(to.audibility_threshold_lf, from.audibility_threshold_lf);
    set(to.audibility_threshold_mf, from.audibility_threshold_mf);
    set(to.audibility_threshold_hf, from.audibility_threshold_hf);
    set(to.use_stationarity_properties, from.use_stationarity_properties);
    set(to.use_stationarity_properties_at_init, from.use_stationarity_properties_at_init);
}

void apply(const AEC3Config::RenderLevels& from, Config::RenderLevels& to)
{
    set(to.active_render_limit, from.active_render_limit);
    set(to.poor_excitation_render_limit, from.poor_excitation_render_limit);
    set(to.poor_excitation_render_limit_ds8, from.poor_excitation_render_limit_ds8);
    set(to.render_power_gain_db, from.render_power_gain_db);
}

void apply(const AEC3Config::EchoRemovalControl& from, Config::EchoRemovalControl& to)
{
    set(to.has_clock_drift, from.has_clock_drift);
    set(to.linear_and_stable_echo_path, from.linear_and_stable_echo_path);
}

void apply(const AEC3Config::EchoModel& from, Config::EchoModel& to)
{
    set(to.noise_floor_hold, from.noise_floor_hold);
    set(to.min_noise_floor_power, from.min_noise_floor_power);
    set(to.stationary_gate_slope, from.stationary_gate_slope);
    set(to.noise_gate_power, from.noise_gate_power);
    set(to.noise_gate_slope, from.noise_gate_slope);
    set(to.render_pre_window_size, from.render_pre_window_size);
    set(to.render_post_window_size, from.render_post_window_size);
    set(to.model_reverb_in_nonlinear_mode, from.model_reverb_in_nonlinear_mode);
}

void apply(const AEC3Config::ComfortNoise& from, Config::ComfortNoise& to) { set(to.noise_floor_dbfs, from.noise_floor_dbfs); }

void apply(const AEC3Config::MaskingThresholds& from, Config::Suppressor::MaskingThresholds& to)
{
    set(to.enr_transparent, from.enr_transparent);
    set(to.enr_suppress, from.enr_suppress);
    set(to.emr_transparent, from.emr_transparent);
}

void apply(const AEC3Config::Tuning& from, Config::Suppressor::Tuning& to)
{
    group(from.mask_lf, to.mask_lf, [](auto& f, auto& t) { apply(f, t); });
    group(from.mask_hf, to.mask_hf, [](auto& f, auto& t) { apply(f, t); });
    set(to.max_inc_factor, from.max_inc_factor);
    set(to.max_dec_factor_lf, from.max_dec_factor_lf);
}

void apply(const AEC3Config::DominantNearendDetection& from, Config::Suppressor::DominantNearendDetection& to)
{
    set(to.enr_threshold, from.enr_threshold);
    set(to.enr_exit_threshold, from.enr_exit_threshold);
    set(to.snr_threshold, from.snr_threshold);
    set(to.hold_duration, from.hold_duration);
    set(to.trigger_threshold, from.trigger_threshold);
    set(to.use_during_initial_phase, from.use_during_initial_phase);
    set(to.use_unbounded_echo_spectrum, from.use_unbounded_echo_spectrum);
}

void apply(const AEC3Config::SubbandRegion& from, Config::Suppressor::SubbandNearendDetection::SubbandRegion& to)
{
    set(to.low, from.low);
    set(to.high, from.high);
}

void apply(const AEC3Config::SubbandNearendDetection& from, Config::Suppressor::SubbandNearendDetection& to)
{
    set(to.nearend_average_blocks, from.nearend_average_blocks);
    group(from.subband1, to.subband1, [](auto& f, auto& t) { apply(f, t); });
    group(from.subband2, to.subband2, [](auto& f, auto& t) { apply(f, t); });
    set(to.nearend_threshold, from.nearend_threshold);
    set(to.snr_threshold, from.snr_threshold);
}

void apply(const AEC3Config::HighBandsSuppression& from, Config::Suppressor::HighBandsSuppression& to)
{
    set(to.enr_threshold, from.enr_threshold);
    set(to.max_gain_during_echo, from.max_gain_during_echo);
    set(to.anti_howling_activation_threshold, from.anti_howling_activation_threshold);
    set(to.anti_howling_gain, from.anti_howling_gain);
}

void apply(const AEC3Config::Suppressor& from, Config::Suppressor& to)
{
    set(to.nearend_average_blocks, from.nearend_average_blocks);
    group(from.normal_tuning, to.normal_tuning, [](auto& f, auto& t) { apply(f, t); });
    group(from.nearend_tuning, to.nearend_tuning, [](auto& f, auto& t) { apply(f, t); });
    set(to.lf_smoothing_during_initial_phase, from.lf_smoothing_during_initial_phase);
    set(to.last_permanent_lf_smoothing_band, from.last_permanent_lf_smoothing_band);
    set(to.last_lf_smoothing_band, from.last_lf_smoothing_band);
    set(to.last_lf_band, from.last_lf_band);
    set(to.first_hf_band, from.first_hf_band);
    group(from.dominant_nearend_detection, to.dominant_nearend_detection, [](auto& f, auto& t) { apply(f, t); });
    group(from.subband_nearend_detection, to.subband_nearend_detection, [](auto& f, auto& t) { apply(f, t); });
    set(to.use_subband_nearend_detection, from.use_subband_nearend_detection);
    group(from.high_bands_suppression, to.high_bands_suppression, [](auto& f, auto& t) { apply(f, t); });
    set(to.floor_first_increase, from.floor_first_increase);
    set(to.conservative_hf_suppression, from.conservative_hf_suppression);
}

void apply(const AEC3Config::MultiChannel& from, Config::MultiChannel& to)
{
    set(to.detect_stereo_content, from.detect_stereo_content);
    set(to.stereo_detection_threshold, from.stereo_detection_threshold);
    set(to.stereo_detection_timeout_threshold_seconds, from.stereo_detection_timeout_threshold_seconds);
    set(to.stereo_detection_hysteresis_seconds, from.stereo_detection_hysteresis_seconds);
}

// WebRTC writes these groups as arrays of their members in order; our tree reads them as objects.
void arrayToObject(rapidjson::Value& parent, const char* key, std::initializer_list<const char*> members,
                   rapidjson::Document::AllocatorType& allocator)
{
    if (!parent.IsObject()) {
        return;
    }
    const auto found = parent.FindMember(key);
    if (found == parent.MemberEnd() || !found->value.IsArray() || found->value.Size() != members.size()) {
        return;
    }
    rapidjson::Value object(rapidjson::kObjectType);
    rapidjson::SizeType index = 0;
    for (const char* member : members) {
        object.AddMember(rapidjson::StringRef(member), found->value[index++], allocator);
    }
    found->value = std::move(object);
}

rapidjson::Value* child(rapidjson::Value& parent, const char* key)
{
    if (!parent.IsObject()) {
        return nullptr;
    }
    const auto found = parent.FindMember(key);
    return found == parent.MemberEnd() ? nullptr : &found->value;
}

void acceptWebRtcArrays(rapidjson::Value& aec3, rapidjson::Document::AllocatorType& allocator)
{
    if (auto* filter = child(aec3, "filter")) {
        for (const char* refined : {"refined", "refined_initial"}) {
            arrayToObject(*filter, refined,
                          {"length_blocks", "leakage_converged", "leakage_diverged", "error_floor", "error_ceil", "noise_gate"},
                          allocator);
        }
        for (const char* coarse : {"coarse", "coarse_initial"}) {
            arrayToObject(*filter, coarse, {"length_blocks", "rate", "noise_gate"}, allocator);
        }
    }
    if (auto* suppressor = child(aec3, "suppressor")) {
        for (const char* tuning : {"normal_tuning", "nearend_tuning"}) {
            if (auto* masks = child(*suppressor, tuning)) {
                for (const char* mask : {"mask_lf", "mask_hf"}) {
                    arrayToObject(*masks, mask, {"enr_transparent", "enr_suppress", "emr_transparent"}, allocator);
                }
            }
        }
        if (auto* subbands = child(*suppressor, "subband_nearend_detection")) {
            for (const char* subband : {"subband1", "subband2"}) {
                arrayToObject(*subbands, subband, {"low", "high"}, allocator);
            }
        }
    }
}

} // namespace

void applyAec3Config(const AEC3Config& tree, webrtc::EchoCanceller3Config& config)
{
    group(tree.buffering, config.buffering, [](auto& f, auto& t) { apply(f, t); });
    group(tree.delay, config.delay, [](auto& f, auto& t) { apply(f, t); });
    group(tree.filter, config.filter, [](auto& f, auto& t) { apply(f, t); });
    group(tree.erle, config.erle, [](auto& f, auto& t) { apply(f, t); });
    group(tree.ep_strength, config.ep_strength, [](auto& f, auto& t) { apply(f, t); });
    group(tree.echo_audibility, config.echo_audibility, [](auto& f, auto& t) { apply(f, t); });
    group(tree.render_levels, config.render_levels, [](auto& f, auto& t) { apply(f, t); });
    group(tree.echo_removal_control, config.echo_removal_control, [](auto& f, auto& t) { apply(f, t); });
    group(tree.echo_model, config.echo_model, [](auto& f, auto& t) { apply(f, t); });
    group(tree.comfort_noise, config.comfort_noise, [](auto& f, auto& t) { apply(f, t); });
    group(tree.suppressor, config.suppressor, [](auto& f, auto& t) { apply(f, t); });
    group(tree.multi_channel, config.multi_channel, [](auto& f, auto& t) { apply(f, t); });
    // Values from outside (a file, the server) must not reach the echo canceller out of its ranges.
    webrtc::EchoCanceller3Config::Validate(&config);
}

bool parseEchoCanceller3Config(std::string_view text, webrtc::EchoCanceller3Config& config)
{
    config = webrtc::EchoCanceller3Config();
    try {
        JsonBody body;
        body.parse(std::string(text));
        rapidjson::Document document = std::move(body.document);
        if (!document.IsObject()) {
            return false;
        }
        const auto aec3 = document.FindMember("aec3");
        if (aec3 == document.MemberEnd()) {
            return false;
        }
        AEC3Config tree;
        if (aec3->value.IsObject()) {
            acceptWebRtcArrays(aec3->value, document.GetAllocator());
            rapidjson::Document groups;
            groups.CopyFrom(aec3->value, groups.GetAllocator());
            tree = util::fromJSON<AEC3Config>(std::move(groups));
        }
        webrtc::EchoCanceller3Config parsed;
        applyAec3Config(tree, parsed);
        config = parsed;
        return true;
    } catch (const std::exception&) {
        config = webrtc::EchoCanceller3Config();
        return false;
    }
}

bool loadEchoCanceller3ConfigFile(const std::string& path, webrtc::EchoCanceller3Config& config)
{
    config = webrtc::EchoCanceller3Config();
    std::ifstream file(path);
    if (!file) {
        return false;
    }
    std::ostringstream text;
    text << file.rdbuf();
    if (file.bad()) {
        return false;
    }
    return parseEchoCanceller3Config(text.str(), config);
}

} // namespace calls
