#include "core/types/webrtc/echo_canceller3_config.h"

#include <boost/hana/accessors.hpp>
#include <boost/hana/concept/struct.hpp>
#include <boost/hana/first.hpp>
#include <boost/hana/for_each.hpp>
#include <boost/hana/second.hpp>
#include <boost/hana/string.hpp>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

using calls::AEC3Config;
using Config = webrtc::EchoCanceller3Config;

namespace {

struct Field {
    std::string path; // dotted, under "aec3"
    std::string json;
    std::function<double(const Config&)> get;
    double value;
};

#define FIELD(path, json, member, value)                                                                                         \
    Field                                                                                                                        \
    {                                                                                                                            \
        path, json, [](const Config& c) { return static_cast<double>(c.member); }, static_cast<double>(value)                    \
    }

// Every member of the tree with a value inside WebRTC's ranges that differs from its default.
const std::vector<Field>& fields()
{
    static const std::vector<Field> table{
        FIELD("buffering.excess_render_detection_interval_blocks", "300", buffering.excess_render_detection_interval_blocks, 300),
        FIELD("buffering.max_allowed_excess_render_blocks", "9", buffering.max_allowed_excess_render_blocks, 9),
        FIELD("delay.default_delay", "7", delay.default_delay, 7),
        FIELD("delay.down_sampling_factor", "8", delay.down_sampling_factor, 8),
        FIELD("delay.num_filters", "6", delay.num_filters, 6),
        FIELD("delay.delay_headroom_samples", "64", delay.delay_headroom_samples, 64),
        FIELD("delay.hysteresis_limit_blocks", "2", delay.hysteresis_limit_blocks, 2),
        FIELD("delay.fixed_capture_delay_samples", "16", delay.fixed_capture_delay_samples, 16),
        FIELD("delay.delay_estimate_smoothing", "0.5", delay.delay_estimate_smoothing, 0.5f),
        FIELD("delay.delay_estimate_smoothing_delay_found", "0.25", delay.delay_estimate_smoothing_delay_found, 0.25f),
        FIELD("delay.delay_candidate_detection_threshold", "0.375", delay.delay_candidate_detection_threshold, 0.375f),
        FIELD("delay.delay_selection_thresholds.initial", "6", delay.delay_selection_thresholds.initial, 6),
        FIELD("delay.delay_selection_thresholds.converged", "21", delay.delay_selection_thresholds.converged, 21),
        FIELD("delay.use_external_delay_estimator", "true", delay.use_external_delay_estimator, true),
        FIELD("delay.log_warning_on_delay_changes", "true", delay.log_warning_on_delay_changes, true),
        FIELD("delay.render_alignment_mixing.downmix", "true", delay.render_alignment_mixing.downmix, true),
        FIELD("delay.render_alignment_mixing.adaptive_selection", "false", delay.render_alignment_mixing.adaptive_selection,
              false),
        FIELD("delay.render_alignment_mixing.activity_power_threshold", "500.5",
              delay.render_alignment_mixing.activity_power_threshold, 500.5f),
        FIELD("delay.render_alignment_mixing.prefer_first_two_channels", "false",
              delay.render_alignment_mixing.prefer_first_two_channels, false),
        FIELD("delay.capture_alignment_mixing.downmix", "true", delay.capture_alignment_mixing.downmix, true),
        FIELD("delay.capture_alignment_mixing.adaptive_selection", "false", delay.capture_alignment_mixing.adaptive_selection,
              false),
        FIELD("delay.capture_alignment_mixing.activity_power_threshold", "700.25",
              delay.capture_alignment_mixing.activity_power_threshold, 700.25f),
        FIELD("delay.capture_alignment_mixing.prefer_first_two_channels", "true",
              delay.capture_alignment_mixing.prefer_first_two_channels, true),
        FIELD("delay.detect_pre_echo", "true", delay.detect_pre_echo, true),
        FIELD("filter.refined.length_blocks", "20", filter.refined.length_blocks, 20),
        FIELD("filter.refined.leakage_converged", "0.125", filter.refined.leakage_converged, 0.125f),
        FIELD("filter.refined.leakage_diverged", "0.5", filter.refined.leakage_diverged, 0.5f),
        FIELD("filter.refined.error_floor", "0.0625", filter.refined.error_floor, 0.0625f),
        FIELD("filter.refined.error_ceil", "3", filter.refined.error_ceil, 3),
        FIELD("filter.refined.noise_gate", "1000", filter.refined.noise_gate, 1000),
        FIELD("filter.coarse.length_blocks", "20", filter.coarse.length_blocks, 20),
        FIELD("filter.coarse.rate", "0.5", filter.coarse.rate, 0.5f),
        FIELD("filter.coarse.noise_gate", "2000", filter.coarse.noise_gate, 2000),
        FIELD("filter.refined_initial.length_blocks", "10", filter.refined_initial.length_blocks, 10),
        FIELD("filter.refined_initial.leakage_converged", "0.25", filter.refined_initial.leakage_converged, 0.25f),
        FIELD("filter.refined_initial.leakage_diverged", "0.75", filter.refined_initial.leakage_diverged, 0.75f),
        FIELD("filter.refined_initial.error_floor", "0.125", filter.refined_initial.error_floor, 0.125f),
        FIELD("filter.refined_initial.error_ceil", "4", filter.refined_initial.error_ceil, 4),
        FIELD("filter.refined_initial.noise_gate", "3000", filter.refined_initial.noise_gate, 3000),
        FIELD("filter.coarse_initial.length_blocks", "10", filter.coarse_initial.length_blocks, 10),
        FIELD("filter.coarse_initial.rate", "0.75", filter.coarse_initial.rate, 0.75f),
        FIELD("filter.coarse_initial.noise_gate", "4000", filter.coarse_initial.noise_gate, 4000),
        FIELD("filter.config_change_duration_blocks", "200", filter.config_change_duration_blocks, 200),
        FIELD("filter.initial_state_seconds", "3.5", filter.initial_state_seconds, 3.5f),
        FIELD("filter.coarse_reset_hangover_blocks", "30", filter.coarse_reset_hangover_blocks, 30),
        FIELD("filter.conservative_initial_phase", "true", filter.conservative_initial_phase, true),
        FIELD("filter.enable_coarse_filter_output_usage", "false", filter.enable_coarse_filter_output_usage, false),
        FIELD("filter.use_linear_filter", "false", filter.use_linear_filter, false),
        FIELD("filter.high_pass_filter_echo_reference", "true", filter.high_pass_filter_echo_reference, true),
        FIELD("filter.export_linear_aec_output", "true", filter.export_linear_aec_output, true),
        FIELD("erle.min", "1.25", erle.min, 1.25f),
        FIELD("erle.max_l", "5", erle.max_l, 5),
        FIELD("erle.max_h", "2", erle.max_h, 2),
        FIELD("erle.onset_detection", "false", erle.onset_detection, false),
        FIELD("erle.num_sections", "4", erle.num_sections, 4),
        FIELD("erle.clamp_quality_estimate_to_zero", "false", erle.clamp_quality_estimate_to_zero, false),
        FIELD("erle.clamp_quality_estimate_to_one", "false", erle.clamp_quality_estimate_to_one, false),
        FIELD("ep_strength.default_gain", "0.5", ep_strength.default_gain, 0.5f),
        FIELD("ep_strength.default_len", "0.5", ep_strength.default_len, 0.5f),
        FIELD("ep_strength.nearend_len", "0.25", ep_strength.nearend_len, 0.25f),
        FIELD("ep_strength.echo_can_saturate", "false", ep_strength.echo_can_saturate, false),
        FIELD("ep_strength.bounded_erl", "true", ep_strength.bounded_erl, true),
        FIELD("ep_strength.erle_onset_compensation_in_dominant_nearend", "true",
              ep_strength.erle_onset_compensation_in_dominant_nearend, true),
        FIELD("ep_strength.use_conservative_tail_frequency_response", "false",
              ep_strength.use_conservative_tail_frequency_response, false),
        FIELD("echo_audibility.low_render_limit", "128", echo_audibility.low_render_limit, 128),
        FIELD("echo_audibility.normal_render_limit", "32", echo_audibility.normal_render_limit, 32),
        FIELD("echo_audibility.floor_power", "64", echo_audibility.floor_power, 64),
        FIELD("echo_audibility.audibility_threshold_lf", "11", echo_audibility.audibility_threshold_lf, 11),
        FIELD("echo_audibility.audibility_threshold_mf", "12", echo_audibility.audibility_threshold_mf, 12),
        FIELD("echo_audibility.audibility_threshold_hf", "13", echo_audibility.audibility_threshold_hf, 13),
        FIELD("echo_audibility.use_stationarity_properties", "true", echo_audibility.use_stationarity_properties, true),
        FIELD("echo_audibility.use_stationarity_properties_at_init", "true", echo_audibility.use_stationarity_properties_at_init,
              true),
        FIELD("render_levels.active_render_limit", "90", render_levels.active_render_limit, 90),
        FIELD("render_levels.poor_excitation_render_limit", "140", render_levels.poor_excitation_render_limit, 140),
        FIELD("render_levels.poor_excitation_render_limit_ds8", "21", render_levels.poor_excitation_render_limit_ds8, 21),
        FIELD("render_levels.render_power_gain_db", "-3.5", render_levels.render_power_gain_db, -3.5f),
        FIELD("echo_removal_control.has_clock_drift", "true", echo_removal_control.has_clock_drift, true),
        FIELD("echo_removal_control.linear_and_stable_echo_path", "true", echo_removal_control.linear_and_stable_echo_path, true),
        FIELD("echo_model.noise_floor_hold", "60", echo_model.noise_floor_hold, 60),
        FIELD("echo_model.min_noise_floor_power", "1000000", echo_model.min_noise_floor_power, 1000000),
        FIELD("echo_model.stationary_gate_slope", "11", echo_model.stationary_gate_slope, 11),
        FIELD("echo_model.noise_gate_power", "30000", echo_model.noise_gate_power, 30000),
        FIELD("echo_model.noise_gate_slope", "0.5", echo_model.noise_gate_slope, 0.5f),
        FIELD("echo_model.render_pre_window_size", "2", echo_model.render_pre_window_size, 2),
        FIELD("echo_model.render_post_window_size", "3", echo_model.render_post_window_size, 3),
        FIELD("echo_model.model_reverb_in_nonlinear_mode", "false", echo_model.model_reverb_in_nonlinear_mode, false),
        FIELD("comfort_noise.noise_floor_dbfs", "-90.5", comfort_noise.noise_floor_dbfs, -90.5f),
        FIELD("suppressor.nearend_average_blocks", "5", suppressor.nearend_average_blocks, 5),
        FIELD("suppressor.normal_tuning.mask_lf.enr_transparent", "0.5", suppressor.normal_tuning.mask_lf.enr_transparent, 0.5f),
        FIELD("suppressor.normal_tuning.mask_lf.enr_suppress", "0.625", suppressor.normal_tuning.mask_lf.enr_suppress, 0.625f),
        FIELD("suppressor.normal_tuning.mask_lf.emr_transparent", "0.75", suppressor.normal_tuning.mask_lf.emr_transparent,
              0.75f),
        FIELD("suppressor.normal_tuning.mask_hf.enr_transparent", "0.125", suppressor.normal_tuning.mask_hf.enr_transparent,
              0.125f),
        FIELD("suppressor.normal_tuning.mask_hf.enr_suppress", "0.25", suppressor.normal_tuning.mask_hf.enr_suppress, 0.25f),
        FIELD("suppressor.normal_tuning.mask_hf.emr_transparent", "0.5", suppressor.normal_tuning.mask_hf.emr_transparent, 0.5f),
        FIELD("suppressor.normal_tuning.max_inc_factor", "3", suppressor.normal_tuning.max_inc_factor, 3),
        FIELD("suppressor.normal_tuning.max_dec_factor_lf", "0.5", suppressor.normal_tuning.max_dec_factor_lf, 0.5f),
        FIELD("suppressor.nearend_tuning.mask_lf.enr_transparent", "1.5", suppressor.nearend_tuning.mask_lf.enr_transparent,
              1.5f),
        FIELD("suppressor.nearend_tuning.mask_lf.enr_suppress", "1.75", suppressor.nearend_tuning.mask_lf.enr_suppress, 1.75f),
        FIELD("suppressor.nearend_tuning.mask_lf.emr_transparent", "0.5", suppressor.nearend_tuning.mask_lf.emr_transparent,
              0.5f),
        FIELD("suppressor.nearend_tuning.mask_hf.enr_transparent", "0.25", suppressor.nearend_tuning.mask_hf.enr_transparent,
              0.25f),
        FIELD("suppressor.nearend_tuning.mask_hf.enr_suppress", "0.5", suppressor.nearend_tuning.mask_hf.enr_suppress, 0.5f),
        FIELD("suppressor.nearend_tuning.mask_hf.emr_transparent", "0.625", suppressor.nearend_tuning.mask_hf.emr_transparent,
              0.625f),
        FIELD("suppressor.nearend_tuning.max_inc_factor", "4", suppressor.nearend_tuning.max_inc_factor, 4),
        FIELD("suppressor.nearend_tuning.max_dec_factor_lf", "0.125", suppressor.nearend_tuning.max_dec_factor_lf, 0.125f),
        FIELD("suppressor.lf_smoothing_during_initial_phase", "false", suppressor.lf_smoothing_during_initial_phase, false),
        FIELD("suppressor.last_permanent_lf_smoothing_band", "2", suppressor.last_permanent_lf_smoothing_band, 2),
        FIELD("suppressor.last_lf_smoothing_band", "4", suppressor.last_lf_smoothing_band, 4),
        FIELD("suppressor.last_lf_band", "6", suppressor.last_lf_band, 6),
        FIELD("suppressor.first_hf_band", "10", suppressor.first_hf_band, 10),
        FIELD("suppressor.dominant_nearend_detection.enr_threshold", "0.5", suppressor.dominant_nearend_detection.enr_threshold,
              0.5f),
        FIELD("suppressor.dominant_nearend_detection.enr_exit_threshold", "12",
              suppressor.dominant_nearend_detection.enr_exit_threshold, 12),
        FIELD("suppressor.dominant_nearend_detection.snr_threshold", "20", suppressor.dominant_nearend_detection.snr_threshold,
              20),
        FIELD("suppressor.dominant_nearend_detection.hold_duration", "40", suppressor.dominant_nearend_detection.hold_duration,
              40),
        FIELD("suppressor.dominant_nearend_detection.trigger_threshold", "10",
              suppressor.dominant_nearend_detection.trigger_threshold, 10),
        FIELD("suppressor.dominant_nearend_detection.use_during_initial_phase", "false",
              suppressor.dominant_nearend_detection.use_during_initial_phase, false),
        FIELD("suppressor.dominant_nearend_detection.use_unbounded_echo_spectrum", "false",
              suppressor.dominant_nearend_detection.use_unbounded_echo_spectrum, false),
        FIELD("suppressor.subband_nearend_detection.nearend_average_blocks", "2",
              suppressor.subband_nearend_detection.nearend_average_blocks, 2),
        FIELD("suppressor.subband_nearend_detection.subband1.low", "0", suppressor.subband_nearend_detection.subband1.low, 0),
        FIELD("suppressor.subband_nearend_detection.subband1.high", "4", suppressor.subband_nearend_detection.subband1.high, 4),
        FIELD("suppressor.subband_nearend_detection.subband2.low", "0", suppressor.subband_nearend_detection.subband2.low, 0),
        FIELD("suppressor.subband_nearend_detection.subband2.high", "7", suppressor.subband_nearend_detection.subband2.high, 7),
        FIELD("suppressor.subband_nearend_detection.nearend_threshold", "2",
              suppressor.subband_nearend_detection.nearend_threshold, 2),
        FIELD("suppressor.subband_nearend_detection.snr_threshold", "3", suppressor.subband_nearend_detection.snr_threshold, 3),
        FIELD("suppressor.use_subband_nearend_detection", "true", suppressor.use_subband_nearend_detection, true),
        FIELD("suppressor.high_bands_suppression.enr_threshold", "2", suppressor.high_bands_suppression.enr_threshold, 2),
        FIELD("suppressor.high_bands_suppression.max_gain_during_echo", "0.5",
              suppressor.high_bands_suppression.max_gain_during_echo, 0.5f),
        FIELD("suppressor.high_bands_suppression.anti_howling_activation_threshold", "300",
              suppressor.high_bands_suppression.anti_howling_activation_threshold, 300),
        FIELD("suppressor.high_bands_suppression.anti_howling_gain", "0.25", suppressor.high_bands_suppression.anti_howling_gain,
              0.25f),
        FIELD("suppressor.floor_first_increase", "0.5", suppressor.floor_first_increase, 0.5f),
        FIELD("suppressor.conservative_hf_suppression", "true", suppressor.conservative_hf_suppression, true),
        FIELD("multi_channel.detect_stereo_content", "false", multi_channel.detect_stereo_content, false),
        FIELD("multi_channel.stereo_detection_threshold", "0.5", multi_channel.stereo_detection_threshold, 0.5f),
        FIELD("multi_channel.stereo_detection_timeout_threshold_seconds", "200",
              multi_channel.stereo_detection_timeout_threshold_seconds, 200),
        FIELD("multi_channel.stereo_detection_hysteresis_seconds", "1.5", multi_channel.stereo_detection_hysteresis_seconds,
              1.5f),
    };
    return table;
}

// {"aec3":{"a":{"b":value}}} for the path "a.b".
std::string documentFor(const std::string& path, const std::string& value)
{
    std::string text = R"({"aec3":)";
    std::size_t depth = 1;
    std::size_t start = 0;
    for (auto dot = path.find('.'); dot != std::string::npos; start = dot + 1, dot = path.find('.', start)) {
        text += R"({")" + path.substr(start, dot - start) + R"(":)";
        ++depth;
    }
    text += R"({")" + path.substr(start) + R"(":)" + value;
    return text + std::string(depth + 1, '}');
}

std::vector<double> valuesOf(const Config& config)
{
    std::vector<double> values;
    for (const auto& field : fields()) {
        values.push_back(field.get(config));
    }
    return values;
}

bool isDefault(const Config& config) { return valuesOf(config) == valuesOf(Config()); }

template <class T>
void collectLeaves(const std::string& prefix, std::set<std::string>& out)
{
    boost::hana::for_each(boost::hana::accessors<T>(), [&](auto pair) {
        using Member = typename std::decay_t<decltype(boost::hana::second(pair)(std::declval<T&>()))>::value_type;
        const std::string name = prefix + boost::hana::to<const char*>(boost::hana::first(pair));
        if constexpr (boost::hana::Struct<Member>::value) {
            collectLeaves<Member>(name + ".", out);
        } else {
            out.insert(name);
        }
    });
}

class TempFile {
public:
    explicit TempFile(const std::string& content)
        : m_path(std::filesystem::temp_directory_path() /
                 ("aec3-" + std::to_string(::getpid()) + "-" + std::to_string(++s_count)))
    {
        std::ofstream(m_path) << content;
    }
    ~TempFile() { std::filesystem::remove(m_path); }
    std::string path() const { return m_path.string(); }

private:
    static inline int s_count = 0;
    std::filesystem::path m_path;
};

} // namespace

TEST(EchoCanceller3Config, TheTableCoversEveryMemberOfTheTree)
{
    std::set<std::string> leaves;
    collectLeaves<AEC3Config>("", leaves);
    std::set<std::string> covered;
    for (const auto& field : fields()) {
        EXPECT_TRUE(covered.insert(field.path).second) << "twice: " << field.path;
    }
    EXPECT_EQ(covered, leaves);
}

TEST(EchoCanceller3Config, EachMemberReachesItsWebRtcField)
{
    const auto defaults = valuesOf(Config());
    for (std::size_t i = 0; i < fields().size(); ++i) {
        const auto& field = fields()[i];
        ASSERT_NE(defaults[i], field.value) << field.path << ": the table must change the default";
        Config config;
        const auto text = documentFor(field.path, field.json);
        ASSERT_TRUE(calls::parseEchoCanceller3Config(text, config)) << text;
        auto expected = defaults;
        expected[i] = field.value;
        EXPECT_EQ(valuesOf(config), expected) << text;
    }
}

TEST(EchoCanceller3Config, WebRtcArrayFormsOfTheFilterAndSuppressorGroups)
{
    Config config;
    ASSERT_TRUE(calls::parseEchoCanceller3Config(
        R"({"aec3":{"filter":{"refined":[20,0.125,0.5,0.0625,3,1000],"coarse_initial":[10,0.75,4000]},)"
        R"("suppressor":{"nearend_tuning":{"mask_hf":[0.25,0.5,0.625]},"subband_nearend_detection":{"subband2":[0,7]}}}})",
        config));
    EXPECT_EQ(config.filter.refined.length_blocks, 20u);
    EXPECT_EQ(config.filter.refined.leakage_diverged, 0.5f);
    EXPECT_EQ(config.filter.refined.noise_gate, 1000.f);
    EXPECT_EQ(config.filter.coarse_initial.length_blocks, 10u);
    EXPECT_EQ(config.filter.coarse_initial.noise_gate, 4000.f);
    EXPECT_EQ(config.suppressor.nearend_tuning.mask_hf.enr_transparent, 0.25f);
    EXPECT_EQ(config.suppressor.nearend_tuning.mask_hf.emr_transparent, 0.625f);
    EXPECT_EQ(config.suppressor.subband_nearend_detection.subband2.high, 7u);

    // An array of the wrong length is not read, as WebRTC's reader does.
    ASSERT_TRUE(calls::parseEchoCanceller3Config(R"({"aec3":{"filter":{"coarse":[20,0.5]}}})", config));
    EXPECT_TRUE(isDefault(config));
}

TEST(EchoCanceller3Config, ValuesOutOfRangeAreBroughtIntoRange)
{
    Config config;
    ASSERT_TRUE(calls::parseEchoCanceller3Config(
        R"({"aec3":{"delay":{"down_sampling_factor":3,"num_filters":1000000},"filter":{"coarse":{"rate":7}}}})", config));
    EXPECT_EQ(config.delay.down_sampling_factor, 4u);
    EXPECT_LE(config.delay.num_filters, 5000u);
    EXPECT_LE(config.filter.coarse.rate, 1.f);
}

TEST(EchoCanceller3Config, FailuresLeaveTheDefaults)
{
    struct Case {
        const char* what;
        std::string text;
        bool parses;
    };
    const Case cases[] = {
        {"empty", "", false},
        {"blanks", "  \n", false},
        {"no aec3", R"({"delay":{"default_delay":7}})", false},
        {"array root", R"([{"aec3":{}}])", false},
        {"cut short after a member", R"({"aec3":{"delay":{"default_delay":7})", false},
        {"trailing text", R"({"aec3":{"delay":{"default_delay":7}}} x)", false},
        {"empty aec3", R"({"aec3":{}})", true},
        {"unknown members", R"({"aec3":{"delay":{"default_dealy":7}},"other":1})", true},
        {"wrong types", R"({"aec3":{"delay":{"default_delay":"7","detect_pre_echo":1},"erle":[]}})", true},
    };
    for (const auto& c : cases) {
        Config config;
        config.delay.default_delay = 42;
        EXPECT_EQ(calls::parseEchoCanceller3Config(c.text, config), c.parses) << c.what;
        EXPECT_TRUE(isDefault(config)) << c.what;
    }
}

TEST(EchoCanceller3Config, FromAFile)
{
    Config config;
    config.delay.default_delay = 42;
    EXPECT_FALSE(calls::loadEchoCanceller3ConfigFile("/nonexistent/aec3.json", config));
    EXPECT_TRUE(isDefault(config));

    const TempFile valid(R"({"aec3": {"delay": {"default_delay": 7}, "comfort_noise": {"noise_floor_dbfs": -90.5}}})");
    EXPECT_TRUE(calls::loadEchoCanceller3ConfigFile(valid.path(), config));
    EXPECT_EQ(config.delay.default_delay, 7u);
    EXPECT_EQ(config.comfort_noise.noise_floor_dbfs, -90.5f);

    const TempFile empty("");
    EXPECT_FALSE(calls::loadEchoCanceller3ConfigFile(empty.path(), config));
    EXPECT_TRUE(isDefault(config));

    const TempFile broken(R"({"aec3": {"delay": {"default_delay": 7}})");
    EXPECT_FALSE(calls::loadEchoCanceller3ConfigFile(broken.path(), config));
    EXPECT_TRUE(isDefault(config));
}
