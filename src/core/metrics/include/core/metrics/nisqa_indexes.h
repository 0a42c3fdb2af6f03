#pragma once

// Where a NISQA speech-quality classifier puts the five scores the calls core reports, found once
// per classifier from its contract (the names of its results in order), and the reports made from
// its result vectors.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace calls {

struct NisqaReport {
    std::optional<float> mos;
    std::optional<float> noisiness;
    std::optional<float> discontinuity;
    std::optional<float> coloration;
    std::optional<float> loudness;
    std::vector<float> values; // the whole result vector, in contract order

    bool operator==(const NisqaReport&) const = default;
};

} // namespace calls

namespace calls::audio_quality {

struct NisqaIndexes {
    std::optional<std::size_t> mos;
    std::optional<std::size_t> noisiness;
    std::optional<std::size_t> discontinuity;
    std::optional<std::size_t> coloration;
    std::optional<std::size_t> loudness;

    // Names are compared exactly; those not recognised are logged and appended to `unknownNames`
    // when it is given.
    static NisqaIndexes fromContract(const std::vector<std::string>& names, std::vector<std::string>* unknownNames);
    NisqaReport makeReport(std::vector<float>&& values) const;

    bool operator==(const NisqaIndexes&) const = default;
};

} // namespace calls::audio_quality
