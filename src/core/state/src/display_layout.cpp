#include "core/state/display_layout.h"

#include "foundation/assert.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>

namespace calls {

namespace {

using math::geometry::Size;

double scaleFactor(const VideoLayout& layout, const Size& frame)
{
    if (frame.isEmpty()) {
        CALLS_ASSERT_MSG(!frame.isEmpty(), "Unexpected empty streamSize");
        return 0;
    }
    const double sx = static_cast<double>(layout.width) / frame.width;
    const double sy = static_cast<double>(layout.height) / frame.height;
    return layout.fit == VideoLayout::Fit::Contain ? std::min(sx, sy) : std::max(sx, sy);
}

std::int64_t area(const Size& size) { return static_cast<std::int64_t>(size.width) * size.height; }
std::int64_t area(const VideoLayout& layout) { return static_cast<std::int64_t>(layout.width) * layout.height; }

bool belongsTo(const VideoStreamKeyInternal& stream, const ParticipantKeyInternal& participant)
{
    return stream.participantKey == participant;
}

// Same priority and fit, and the box changed by at most a tenth of its area.
bool changedLittle(const VideoLayout& previous, const VideoLayout& next)
{
    if (previous.priority != next.priority || previous.fit != next.fit)
        return false;
    const float pw = previous.width;
    const float ph = previous.height;
    const float nw = next.width;
    const float nh = next.height;
    const float common = std::min(pw, nw) * std::min(ph, nh);
    return (nw * nh + pw * ph - 2 * common) / (pw * ph) <= 0.1F;
}

} // namespace

Size scaledSize(const VideoLayout& layout, const Size& frame)
{
    const double factor = scaleFactor(layout, frame);
    return Size{static_cast<std::int32_t>(std::ceil(frame.width * factor)),
                static_cast<std::int32_t>(std::ceil(frame.height * factor))};
}

DisplayLayout::DisplayLayout(std::size_t maxStreams, SendUpdateDisplayLayoutCommand send)
    : m_sendUpdateDisplayLayoutCommand(std::move(send))
    , m_maxStreams(maxStreams)
{
    CALLS_ASSERT(m_sendUpdateDisplayLayoutCommand);
}

bool DisplayLayout::isLarger(const VideoStreamKeyInternal& key, const VideoLayout& current, const VideoLayout& next) const
{
    if (const auto size = m_streamSizes.find(key); size != m_streamSizes.end() && !size->second.isEmpty())
        return area(scaledSize(next, size->second)) > area(scaledSize(current, size->second));
    const auto currentArea = area(current);
    const auto nextArea = area(next);
    return nextArea > currentArea || (nextArea == currentArea && next.fit > current.fit);
}

void DisplayLayout::send(signaling::UpdateDisplayLayoutCommand command)
{
    if (command.layouts.empty() || !m_sendUpdateDisplayLayoutCommand)
        return;
    m_sendUpdateDisplayLayoutCommand(std::move(command));
}

void DisplayLayout::updateLayouts(std::vector<LayoutRequest> requests)
{
    Layouts next;
    for (auto& request : requests) {
        if (const auto it = next.find(request.key); it != next.end()) {
            auto& stored = it->second;
            const auto priority = std::max(stored.priority, request.layout.priority);
            if (isLarger(request.key, stored, request.layout))
                stored = request.layout;
            stored.priority = priority;
            continue;
        }
        if (next.size() < m_maxStreams)
            next.emplace(std::move(request.key), request.layout);
    }

    if (!m_sendingAllowed) {
        m_layouts = std::move(next);
        return;
    }
    signaling::UpdateDisplayLayoutCommand command;
    for (const auto& [key, layout] : m_layouts) {
        if (!next.contains(key))
            command.layouts.try_emplace(toString(key), std::string{});
    }
    for (const auto& [key, layout] : next) {
        if (key.streamType == VideoStreamType::UNKNOWN || (layout.width == 0 && layout.height == 0))
            continue;
        if (belongsTo(key, m_selfParticipantKey) && !key.movieKey)
            continue;
        if (const auto previous = m_layouts.find(key); previous != m_layouts.end() && changedLittle(previous->second, layout))
            continue;
        command.layouts.try_emplace(toString(key), toString(layout));
    }
    // Kept also where nothing was sent: the next update compares with what was asked for.
    m_layouts = std::move(next);
    send(std::move(command));
}

void DisplayLayout::enableSending()
{
    signaling::UpdateDisplayLayoutCommand command;
    for (const auto& [key, layout] : m_layouts)
        command.layouts.try_emplace(toString(key), toString(layout));
    send(std::move(command));
    m_sendingAllowed = true;
}

void DisplayLayout::removeParticipantStreams(const ParticipantKeyInternal& key)
{
    signaling::UpdateDisplayLayoutCommand command;
    std::erase_if(m_layouts, [&](const auto& entry) {
        if (!belongsTo(entry.first, key))
            return false;
        command.layouts.try_emplace(toString(entry.first), std::string{});
        return true;
    });
    std::erase_if(m_streamSizes, [&](const auto& entry) { return belongsTo(entry.first, key); });
    send(std::move(command));
}

void DisplayLayout::onVideoStreamSizeChanged(const VideoStreamKeyInternal& key, const math::geometry::Size& size)
{
    spdlog::debug("onVideoStreamSizeChanged {} {}x{}", toString(key), size.width, size.height);
    m_streamSizes.insert_or_assign(key, size);
}

} // namespace calls
