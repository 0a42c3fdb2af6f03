#include "core/metrics/nisqa_indexes.h"

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <spdlog/spdlog.h>

#include <array>
#include <utility>

namespace calls::audio_quality {

namespace {

using Field = std::optional<std::size_t> NisqaIndexes::*;

constexpr std::array<std::pair<const char*, Field>, 5> kFields{{
    {"MOS", &NisqaIndexes::mos},
    {"Noisiness", &NisqaIndexes::noisiness},
    {"Discontinuity", &NisqaIndexes::discontinuity},
    {"Coloration", &NisqaIndexes::coloration},
    {"Loudness", &NisqaIndexes::loudness},
}};

using Score = std::optional<float> NisqaReport::*;

constexpr std::array<Score, 5> kScores{&NisqaReport::mos, &NisqaReport::noisiness, &NisqaReport::discontinuity,
                                       &NisqaReport::coloration, &NisqaReport::loudness};

} // namespace

NisqaIndexes NisqaIndexes::fromContract(const std::vector<std::string>& names, std::vector<std::string>* unknownNames)
{
    NisqaIndexes indexes;
    std::vector<std::string> unknown;
    for (std::size_t i = 0; i < names.size(); ++i) {
        bool known = false;
        for (const auto& [name, field] : kFields) {
            if (names[i] == name) {
                indexes.*field = i;
                known = true;
            }
        }
        if (!known) {
            unknown.push_back(names[i]);
        }
    }
    std::vector<std::string> missing;
    for (const auto& [name, field] : kFields) {
        if (!(indexes.*field)) {
            missing.emplace_back(name);
        }
    }
    if (!missing.empty()) {
        spdlog::warn("NisqaIndexes: indexes not found for [{}]", fmt::join(missing, ", "));
    }
    if (!unknown.empty()) {
        spdlog::warn("NisqaIndexes: got unknown names in the contract [{}]", fmt::join(unknown, ", "));
        if (unknownNames) {
            unknownNames->insert(unknownNames->end(), unknown.begin(), unknown.end());
        }
    }
    return indexes;
}

NisqaReport NisqaIndexes::makeReport(std::vector<float>&& values) const
{
    NisqaReport report;
    for (std::size_t i = 0; i < kFields.size(); ++i) {
        const auto& position = this->*kFields[i].second;
        if (position && *position < values.size()) {
            report.*kScores[i] = values[*position];
        }
    }
    report.values = std::move(values);
    values.clear();
    return report;
}

} // namespace calls::audio_quality
