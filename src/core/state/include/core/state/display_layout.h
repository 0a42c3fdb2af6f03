#pragma once

// Tells the media server in which box each remote video stream is shown: the view layer's wishes
// are merged into one layout per stream, capped in number, compared with what was last applied,
// and only the difference leaves as "update-display-layout". Box changes of at most 10 % of the
// area are not sent, so that resizing a window does not flood the server.
//
// Not synchronised: the SDK state calls it on the internal queue only, and the send callback runs
// synchronously inside the calls.

#include "core/signaling/commands.h"
#include "core/types/media_keys.h"
#include "core/types/participant_key.h"
#include "core/types/video_layout.h"

#include <cstddef>
#include <functional>
#include <unordered_map>
#include <vector>

namespace calls {

class DisplayLayout {
public:
    struct LayoutRequest {
        VideoStreamKeyInternal key;
        VideoLayout layout;
    };
    using Entry = LayoutRequest;
    using SendUpdateDisplayLayoutCommand = std::function<void(signaling::UpdateDisplayLayoutCommand)>;

    DisplayLayout(std::size_t maxStreams, SendUpdateDisplayLayoutCommand send);

    void setSelfParticipant(const ParticipantKeyInternal& key) { m_selfParticipantKey = key; }
    // Before enableSending the merged layout is kept but not sent.
    void updateLayouts(std::vector<LayoutRequest> requests);
    // Sends every stored layout again, then every change from now on.
    void enableSending();
    void removeParticipantStreams(const ParticipantKeyInternal& key);
    void onVideoStreamSizeChanged(const VideoStreamKeyInternal& key, const math::geometry::Size& size);

    // The SDK state's names for the same operations.
    void update(std::vector<Entry> entries) { updateLayouts(std::move(entries)); }
    void onSendingAllowed() { enableSending(); }
    void eraseParticipant(const ParticipantKeyInternal& key) { removeParticipantStreams(key); }
    void onStreamSize(const VideoStreamKeyInternal& key, const math::geometry::Size& size) { onVideoStreamSizeChanged(key, size); }

    const std::unordered_map<VideoStreamKeyInternal, VideoLayout>& layouts() const { return m_layouts; }

private:
    using Layouts = std::unordered_map<VideoStreamKeyInternal, VideoLayout>;

    // Whether `next` asks for more of the stream than `current`.
    bool isLarger(const VideoStreamKeyInternal& key, const VideoLayout& current, const VideoLayout& next) const;
    void send(signaling::UpdateDisplayLayoutCommand command);

    ParticipantKeyInternal m_selfParticipantKey;
    Layouts m_layouts;
    std::unordered_map<VideoStreamKeyInternal, math::geometry::Size> m_streamSizes;
    SendUpdateDisplayLayoutCommand m_sendUpdateDisplayLayoutCommand;
    std::size_t m_maxStreams;
    bool m_sendingAllowed = false;
};

// The frame scaled into the layout's box: to fit inside it, or to cover it.
math::geometry::Size scaledSize(const VideoLayout& layout, const math::geometry::Size& frame);

} // namespace calls
