#include "sdk/models/participant_state_object.h"

#include "foundation/assert.h"

namespace Ui {

calls::VideoStreamType imageTypeToStreamType(ImageType type)
{
    switch (type) {
    case ImageType::Camera:
        return calls::VideoStreamType::CAMERA;
    case ImageType::Screen:
        return calls::VideoStreamType::SCREEN;
    case ImageType::MovieOrStream:
        CALLS_ASSERT_MSG(false,
                         "ImageType::MovieOrStream can be converted to either MOVIE or STREAM; use "
                         "imageSubTypeToStreamType(calls::signaling::MovieShareSource)");
        return calls::VideoStreamType::UNKNOWN;
    default:
        return calls::VideoStreamType::UNKNOWN;
    }
}

calls::VideoStreamType imageSubTypeToStreamType(qcalls::MovieShareSource source)
{
    switch (source) {
    case qcalls::MovieShareSource::STREAM:
        return calls::VideoStreamType::STREAM;
    case qcalls::MovieShareSource::MOVIE:
        return calls::VideoStreamType::MOVIE;
    default:
        return calls::VideoStreamType::UNKNOWN;
    }
}

ImageType streamTypeToImageType(calls::VideoStreamType type)
{
    switch (type) {
    case calls::VideoStreamType::CAMERA:
        return ImageType::Camera;
    case calls::VideoStreamType::SCREEN:
        return ImageType::Screen;
    case calls::VideoStreamType::MOVIE:
    case calls::VideoStreamType::STREAM:
        return ImageType::MovieOrStream;
    default:
        return ImageType::None;
    }
}

calls::VideoStreamKeyCommon toVideoStreamKey(const calls::ParticipantKeyCommon& key, ImageType type,
                                             const Gl::ParticipantStateObject* state)
{
    calls::VideoStreamType streamType = calls::VideoStreamType::UNKNOWN;
    calls::MovieKeyCommon movieKey;
    switch (type) {
    case ImageType::Camera:
        streamType = calls::VideoStreamType::CAMERA;
        break;
    case ImageType::Screen:
        streamType = calls::VideoStreamType::SCREEN;
        break;
    case ImageType::MovieOrStream:
        if (!state || state->movieKeys.empty()) {
            CALLS_ASSERT(false);
            break;
        }
        streamType = imageSubTypeToStreamType(state->movieKeys.front().source);
        movieKey = state->movieKeys.front().key;
        break;
    default:
        break;
    }
    return calls::VideoStreamKeyCommon(key, streamType, movieKey);
}

ImageType preferredImageType(bool hasCamera, bool hasScreen, bool hasMovie)
{
    if (hasMovie) {
        return ImageType::MovieOrStream;
    }
    if (hasScreen) {
        return ImageType::Screen;
    }
    return hasCamera ? ImageType::Camera : ImageType::Avatar;
}

bool isMediaImageType(ImageType type)
{
    return type == ImageType::Camera || type == ImageType::Screen || type == ImageType::MovieOrStream;
}

const std::array<ImageType, 3>& mediaImageTypes()
{
    static constexpr std::array<ImageType, 3> types{ImageType::Camera, ImageType::Screen, ImageType::MovieOrStream};
    return types;
}

bool hasMovieImage(const calls::ParticipantState& state, ImageType type)
{
    return type == ImageType::MovieOrStream && !state.movieKeys.empty();
}

bool isVisualMediaChanged(const calls::ParticipantState& a, const calls::ParticipantState& b)
{
    return a.cameraOn != b.cameraOn || a.screenSharingOn != b.screenSharingOn;
}

namespace Gl {

ParticipantStateObject::ParticipantStateObject(const calls::ParticipantState& state, QObject* parent)
    : QObject(parent)
    , calls::ParticipantState(state)
{
    setObjectName(QStringLiteral("ParticipantStateObject"));
}

ParticipantStateObject& ParticipantStateObject::update(const ParticipantStateObject& other)
{
    if (&other == this || state() == other.state()) {
        return *this;
    }
    calls::ParticipantState oldState = state();
    static_cast<calls::ParticipantState&>(*this) = other.state();
    Q_EMIT gotUpdated(std::move(oldState), state());
    return *this;
}

void ParticipantStateObject::notifyUpdated() { Q_EMIT gotUpdated(state(), state()); }

} // namespace Gl
} // namespace Ui
