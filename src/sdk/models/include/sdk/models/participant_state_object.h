#pragma once

#include <QMetaType>
#include <QObject>

#include <array>
#include <cstdint>
#include <memory>

#include "sdk/adaptor/participant_events.h"

namespace Ui {

// The image a participant tile shows; the values are character codes.
enum class ImageType : std::uint8_t { Camera = 'C', Screen = 'S', MovieOrStream = 'M', Avatar = 'A', None = 'N' };

namespace Gl {

class ParticipantStateObject;

} // namespace Gl

calls::VideoStreamType imageTypeToStreamType(ImageType type);
calls::VideoStreamType imageSubTypeToStreamType(qcalls::MovieShareSource source);
ImageType streamTypeToImageType(calls::VideoStreamType type);
// The stream that shows `type` for the participant; a movie needs a state with a shared movie.
calls::VideoStreamKeyCommon toVideoStreamKey(const calls::ParticipantKeyCommon& key, ImageType type,
                                             const Gl::ParticipantStateObject* state);
ImageType preferredImageType(bool hasCamera, bool hasScreen, bool hasMovie);
bool isMediaImageType(ImageType type);
const std::array<ImageType, 3>& mediaImageTypes();
bool hasMovieImage(const calls::ParticipantState& state, ImageType type);
bool isVisualMediaChanged(const calls::ParticipantState& a, const calls::ParticipantState& b);

namespace Gl {

// One participant's state, observable: holders of the shared object see every later change.
class ParticipantStateObject : public QObject, public calls::ParticipantState {
    Q_OBJECT

public:
    ParticipantStateObject(const calls::ParticipantState& state, QObject* parent);

    // Takes over the state of `other`; gotUpdated only when something changed.
    ParticipantStateObject& update(const ParticipantStateObject& other);
    void notifyUpdated();

    const calls::ParticipantState& state() const { return *this; }

Q_SIGNALS:
    void gotMediaUpdated(Ui::ImageType type);
    void gotUpdated(calls::ParticipantState oldState, calls::ParticipantState newState);
};

} // namespace Gl
} // namespace Ui

namespace SDK {
using ParticipantStatePtr = std::shared_ptr<Ui::Gl::ParticipantStateObject>;
} // namespace SDK

Q_DECLARE_METATYPE(Ui::ImageType)
Q_DECLARE_METATYPE(std::shared_ptr<Ui::Gl::ParticipantStateObject>)
