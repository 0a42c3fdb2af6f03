#pragma once

#include <QStringList>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace CallsHost {

// What the host is told to be: which messenger user, how to reach the calls servers, how to start
// the service and what to do once the user is logged in.
struct HostOptions {
    std::int64_t user = 1001;
    // The user's token for the calls service login and the call token the data provider hands out.
    std::string userToken;
    std::string callToken;
    // The calls servers' address the service is given with each call token.
    std::string endpoint = "https://127.0.0.1:8443/";
    std::string serviceName = "rudiv-erivoru";
    std::filesystem::path settingsDirectory;
    // The crash reporter's application key; the build's default unless configured.
    std::string crashReporterKey = RUDIV_CRASH_REPORTER_KEY;
    int serviceType = 0;
    bool useCertificates = true;
    bool bootstrap = true;
    // When either is set, the service uses the test audio device: the input WAV as its microphone
    // (looped), the output WAV as its speaker (written).
    std::string audioInputWav;
    std::string audioOutputWav;
    // Contacts offered when the service asks for invitable people.
    std::vector<std::int64_t> contacts;
    // Commands run in order once the user is logged in.
    std::vector<std::string> commands;
    // When set, the host stops by itself after this many seconds (an unattended run).
    std::optional<int> exitAfterSeconds;
};

// The options from the command line, over those of the configuration file it names; the text of
// the problem when they cannot be used.
std::variant<HostOptions, std::string> parseOptions(const QStringList& arguments);

} // namespace CallsHost
