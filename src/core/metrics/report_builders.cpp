#include "core/metrics/report_builders.h"

#include "foundation/assert.h"

namespace calls::metrics {

std::int32_t durationMs(const FlatEntry& first, const FlatEntry& second)
{
    return static_cast<std::int32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(second.timestamp - first.timestamp).count());
}

void collectValue(ConsumedValues& values, const FlatEntry& entry) { values.insert(entry.streamKey); }

void DurationReportBuilder::append(const FlatEntry& first, const FlatEntry& second)
{
    items.push_back(durationMs(first, second));
    collectValue(values, first);
}

void CallStartReportBuilder::append(const FlatEntry& first, const FlatEntry& second)
{
    Item item{durationMs(first, second), CallDirection::join};
    if (first.extraData) {
        if (const auto* starting = std::get_if<CallStartingExtraData>(&*first.extraData)) {
            item.direction = starting->direction;
        } else {
            CALLS_ASSERT_MSG(false, "wrong type of extra data specified, expected CallStartingExtraData");
        }
    }
    items.push_back(item);
    collectValue(values, first);
}

void ScreencastReportBuilder::append(const FlatEntry& first, const FlatEntry& second)
{
    Item item{durationMs(first, second), 0, 0};
    if (second.extraData) {
        if (const auto* frame = std::get_if<ScreencastExtraData>(&*second.extraData)) {
            item.width = frame->width;
            item.height = frame->height;
        } else {
            CALLS_ASSERT_MSG(false, "wrong type of extra data specified, expected ScreencastExtraData");
        }
    }
    items.push_back(item);
    collectValue(values, first);
}

} // namespace calls::metrics
