#pragma once

// Settings of the neural echo canceller, handed unchanged to the enhancement library: member names
// are that library's configuration names, and nothing here is checked.

#include "core/types/json/json_fwd.h"

#include <boost/hana/adapt_struct.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace calls {

struct RNNAecConfig {
    struct ModelParams {
        std::optional<std::string> path;
        std::optional<std::vector<std::int32_t>> input_idxs;
        std::optional<std::vector<std::int32_t>> output_idxs;

        bool operator==(const ModelParams&) const = default;
    };

    std::optional<std::string> algorithm_name;
    std::optional<std::int32_t> stft_window;
    std::optional<std::int32_t> stft_shift;
    std::optional<std::int32_t> window_size;
    std::optional<std::int32_t> window_shift;
    std::optional<std::int32_t> window_size_minus_shift;
    std::optional<std::int32_t> h0_count;
    std::optional<std::int32_t> freq;
    std::optional<std::string> model_path;
    std::optional<std::string> path;
    std::optional<ModelParams> model_params;

    bool operator==(const RNNAecConfig&) const = default;
};

} // namespace calls

BOOST_HANA_ADAPT_STRUCT(calls::RNNAecConfig::ModelParams, path, input_idxs, output_idxs);
BOOST_HANA_ADAPT_STRUCT(calls::RNNAecConfig, algorithm_name, stft_window, stft_shift, window_size, window_shift,
                        window_size_minus_shift, h0_count, freq, model_path, path, model_params);

CALLS_JSON_EXTERN(calls::RNNAecConfig)
CALLS_JSON_EXTERN(calls::RNNAecConfig::ModelParams)
