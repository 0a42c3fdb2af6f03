#pragma once

#include <QString>

#include <optional>

#include "sdk/account/api_client_types.h"
#include "sdk/account/unmanaged_model.h"

namespace account {

// The join link of a call.
class JoinLinkDataModel : public UnmanagedModelBase {
    Q_OBJECT

public:
    using UnmanagedModelBase::UnmanagedModelBase;

    // Requests (false) or refreshes (true) the join link; results arrive through the signals.
    // False when nothing was requested.
    virtual bool getInfo(bool update) = 0;

Q_SIGNALS:
    void gotUpdated(QString newLink, std::optional<account::CallShortCredentials> shortCredentials);
    void gotError(RurudApi::ApiError error);
};

} // namespace account
