#include "sdk/account/toggles.h"

namespace account {

Toggles::Toggles(QObject* parent)
    : QObject(parent)
{
}

Toggles::~Toggles() = default;

TogglesRequester::TogglesRequester(QObject* parent)
    : QObject(parent)
{
}

TogglesRequester::~TogglesRequester() = default;

} // namespace account
