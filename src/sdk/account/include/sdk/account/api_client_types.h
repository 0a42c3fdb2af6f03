#pragma once

#include <QMetaType>

#include <cstdint>

// Records of the account API that the account layer only carries from an account to its
// listeners; their contents belong to the API client that fills them.
namespace RurudApi {

struct Captcha {};

struct ApiError {};

} // namespace RurudApi

namespace account {

// Short join credentials of a call, as the join link model reports them.
struct CallShortCredentials {};

// State of an account's polling connection; its values belong to the polling manager.
enum class QueuePollConnectionState : std::int32_t;

} // namespace account

Q_DECLARE_METATYPE(RurudApi::Captcha)
Q_DECLARE_METATYPE(RurudApi::ApiError)
Q_DECLARE_METATYPE(account::CallShortCredentials)
