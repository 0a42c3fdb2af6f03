#pragma once

#include <string>
#include <string_view>

#include "callsmanager/call_types.h"

namespace Calls::Native {

// A call target as the start requests carry it: the decimal id, the same for a contact and a chat.
std::string toSdkTargetId(OvTypes::Calls::CallTarget target);

// Entries of a contact list as the service sees them: "u" and the decimal id for a contact, "c" and
// the decimal id for a chat.
class IdSerializer {
public:
    // 0 when the text is not in the contact form.
    static OvTypes::ContactId getContactId(std::string_view text);
    // The largest signed 64-bit value when the text is not in the chat form.
    static OvTypes::ChatId getChatId(std::string_view text);
    static std::string saveContactId(OvTypes::ContactId id);
    static std::string saveChatId(OvTypes::ChatId id);
};

} // namespace Calls::Native
