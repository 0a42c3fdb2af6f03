#pragma once

// Durations collected from pairs of hub entries (an entry that opens a measurement and the one that
// closes it), with the numbers of the opening entries marked as consumed.

#include "core/metrics/metrics_manager.h"

#include <cstdint>
#include <unordered_set>
#include <vector>

namespace calls::metrics {

using ConsumedValues = std::unordered_set<std::uint64_t>;

// Milliseconds from `first` to `second`, truncated toward zero; negative when `second` came first.
std::int32_t durationMs(const FlatEntry& first, const FlatEntry& second);

// Marks a single entry as consumed, without an item.
void collectValue(ConsumedValues& values, const FlatEntry& entry);

struct DurationReportBuilder {
    std::vector<std::int32_t> items;
    ConsumedValues values;

    void append(const FlatEntry& first, const FlatEntry& second);
};

struct CallStartReportBuilder {
    struct Item {
        std::int32_t durationMs = 0;
        CallDirection direction = CallDirection::join;
        bool operator==(const Item&) const = default;
    };
    std::vector<Item> items;
    ConsumedValues values;

    // The direction is that of the opening entry's call-starting data; join without one.
    void append(const FlatEntry& first, const FlatEntry& second);
};

struct ScreencastReportBuilder {
    struct Item {
        std::int32_t durationMs = 0;
        std::int32_t width = 0;
        std::int32_t height = 0;
        bool operator==(const Item&) const = default;
    };
    std::vector<Item> items;
    ConsumedValues values;

    // The frame size comes from the closing entry.
    void append(const FlatEntry& first, const FlatEntry& second);
};

} // namespace calls::metrics
