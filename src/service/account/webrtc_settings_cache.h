#pragma once

#include <QDir>
#include <QString>

// Removes one user's cached server-delivered WebRTC settings files ("webrtc_settings_<user>.json"
// and "webrtc_settings_<user>_<experiment>.json") from the folder. An empty user id names no
// user: nothing is removed. File-system failures are logged, never reported.
void cleanUserWebRtcSettingsCache(const QDir& folder, const QString& userId);
