#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>

#include "foundation/check_exception.h"
#include "platform/export.h"
#include "platform/logger.h"

// The messenger's crash reporter plug-in (libcrashbridge) over the reporting SDK.
namespace CrashReports {

// A text tagged with what it means, so that texts of different meaning cannot be swapped in an
// argument list. Never empty.
template <class Token, class Text = std::string>
class StringParam {
public:
    explicit StringParam(Text text)
        : m_text(std::move(text))
    {
        if (m_text.empty()) {
            throw Utilities::CheckException("Incorrect string param");
        }
    }
    const Text& get() const { return m_text; }
    const char* c_str() const { return reinterpret_cast<const char*>(m_text.c_str()); }

private:
    Text m_text;
};

struct PathToken {};
struct ProductVersionNameToken {};

// The reporting service's key of the application; checked by the set-up, not here.
class AppKey {
public:
    explicit AppKey(std::string key = {})
        : m_key(std::move(key))
    {
    }
    const std::string& get() const { return m_key; }

private:
    std::string m_key;
};

struct ProductVersionNumber {
    std::int32_t value = 0;
};

enum class CrashHandlingStatus : int { Disabled = 0, Enabled = 1 };

struct ParamsList {
    std::filesystem::path databasePath;
    AppKey appKey;
    ProductVersionNumber productVersionNumber;
    StringParam<ProductVersionNameToken> productVersionName;
};

class ILogger : public Logger::IServerLogger {
public:
    // Appends the text to the live log of the SDK's session, within the logger's byte budget.
    virtual void attachMessage(const std::string& message) = 0;
};

class ICrashReporter {
public:
    virtual ~ICrashReporter() = default;
    virtual std::shared_ptr<ILogger> getLogger() = 0;
    virtual void sendNonFatalEventFromHere() = 0;
};

// Builds the process's one crash reporter on the first call and returns it; later calls drop their
// record. Throws Utilities::CheckException "Incorrect string param" for an empty device, vendor or
// system name or data folder.
RUDIV_EXPORT std::shared_ptr<ICrashReporter> instantiateCrashReporter(ParamsList params);
// A non-fatal report with the calling thread's stack; nothing before the reporter exists.
RUDIV_EXPORT void sendNonFatalEventFromHere();

} // namespace CrashReports
