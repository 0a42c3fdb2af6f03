#include "host_options.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

#include <optional>

namespace CallsHost {
namespace {

std::optional<std::int64_t> number(const QString& text)
{
    bool ok = false;
    const auto value = text.trimmed().toLongLong(&ok);
    return ok ? std::optional(value) : std::nullopt;
}

std::optional<std::vector<std::int64_t>> numbers(const QString& text)
{
    std::vector<std::int64_t> values;
    for (const auto& part : text.split(u',', Qt::SkipEmptyParts)) {
        const auto value = number(part);
        if (!value) {
            return std::nullopt;
        }
        values.push_back(*value);
    }
    return values;
}

// Reads the [host] group of an INI file; the command line may override each value afterwards.
std::optional<std::string> readConfigFile(const QString& path, HostOptions& options)
{
    if (!QFileInfo(path).isReadable()) {
        return "cannot read the configuration file " + path.toStdString();
    }
    QSettings file(path, QSettings::IniFormat);
    file.beginGroup(QStringLiteral("host"));
    if (file.contains(QStringLiteral("user"))) {
        const auto user = number(file.value(QStringLiteral("user")).toString());
        if (!user || *user <= 0) {
            return "user in the configuration file is not a positive number";
        }
        options.user = *user;
    }
    options.userToken = file.value(QStringLiteral("token"), QString()).toString().toStdString();
    options.callToken = file.value(QStringLiteral("call-token"), QString()).toString().toStdString();
    options.endpoint = file.value(QStringLiteral("endpoint"), QString::fromStdString(options.endpoint)).toString().toStdString();
    options.serviceName =
        file.value(QStringLiteral("service"), QString::fromStdString(options.serviceName)).toString().toStdString();
    if (file.contains(QStringLiteral("settings-dir"))) {
        options.settingsDirectory = file.value(QStringLiteral("settings-dir")).toString().toStdString();
    }
    options.crashReporterKey =
        file.value(QStringLiteral("crash-key"), QString::fromStdString(options.crashReporterKey)).toString().toStdString();
    options.serviceType = file.value(QStringLiteral("service-type"), options.serviceType).toInt();
    options.useCertificates = file.value(QStringLiteral("certificates"), options.useCertificates).toBool();
    options.bootstrap = file.value(QStringLiteral("bootstrap"), options.bootstrap).toBool();
    options.audioInputWav = file.value(QStringLiteral("audio-input-wav"), QString()).toString().toStdString();
    options.audioOutputWav = file.value(QStringLiteral("audio-output-wav"), QString()).toString().toStdString();
    if (file.contains(QStringLiteral("contacts"))) {
        const auto contacts = numbers(file.value(QStringLiteral("contacts")).toStringList().join(u','));
        if (!contacts) {
            return "contacts in the configuration file are not numbers";
        }
        options.contacts = *contacts;
    }
    for (const auto& command : file.value(QStringLiteral("commands")).toStringList()) {
        options.commands.push_back(command.toStdString());
    }
    return std::nullopt;
}

} // namespace

std::variant<HostOptions, std::string> parseOptions(const QStringList& arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "A messenger host for the calls library: starts the calls service, logs a user in, places, answers and ends "
        "calls and prints every notification. Commands are read from standard input, one per line "
        "(help lists them)."));
    parser.addHelpOption();
    const QCommandLineOption config(QStringLiteral("config"), QStringLiteral("INI file with a [host] group."),
                                    QStringLiteral("file"));
    const QCommandLineOption user(QStringLiteral("user"), QStringLiteral("Messenger user id (default 1001)."),
                                  QStringLiteral("id"));
    const QCommandLineOption tokenFile(
        QStringLiteral("token-file"), QStringLiteral("File whose first line is the user's login token."), QStringLiteral("file"));
    const QCommandLineOption endpoint(QStringLiteral("endpoint"), QStringLiteral("URL of the calls servers."),
                                      QStringLiteral("url"));
    const QCommandLineOption service(QStringLiteral("service"),
                                     QStringLiteral("File name of the calls service program (default rudiv-erivoru)."),
                                     QStringLiteral("name"));
    const QCommandLineOption settings(QStringLiteral("settings-dir"),
                                      QStringLiteral("Folder of the host's and the service's settings and logs."),
                                      QStringLiteral("folder"));
    const QCommandLineOption serviceType(QStringLiteral("service-type"), QStringLiteral("Calls service type, 0 or 1."),
                                         QStringLiteral("type"));
    const QCommandLineOption noCertificates(QStringLiteral("no-certificates"),
                                            QStringLiteral("Run the service link without the local certificates."));
    const QCommandLineOption noBootstrap(QStringLiteral("no-bootstrap"),
                                         QStringLiteral("Give the service a port instead of learning it."));
    const QCommandLineOption audioInput(
        QStringLiteral("audio-input-wav"),
        QStringLiteral("Give the service the test audio device, with this WAV file as its microphone."), QStringLiteral("file"));
    const QCommandLineOption audioOutput(
        QStringLiteral("audio-output-wav"),
        QStringLiteral("Give the service the test audio device, writing its speaker to this WAV file."), QStringLiteral("file"));
    const QCommandLineOption contacts(QStringLiteral("contacts"), QStringLiteral("Invitable contact ids, comma separated."),
                                      QStringLiteral("ids"));
    const QCommandLineOption call(QStringLiteral("call"), QStringLiteral("Call this user once logged in."), QStringLiteral("id"));
    const QCommandLineOption command(QStringLiteral("command"),
                                     QStringLiteral("Run this command once logged in (repeatable, in order)."),
                                     QStringLiteral("text"));
    const QCommandLineOption exitAfter(QStringLiteral("exit-after"),
                                       QStringLiteral("Stop the service and exit after this many seconds."),
                                       QStringLiteral("seconds"));
    parser.addOptions({config, user, tokenFile, endpoint, service, settings, serviceType, noCertificates, noBootstrap, audioInput,
                       audioOutput, contacts, call, command, exitAfter});
    if (!parser.parse(arguments)) {
        return parser.errorText().toStdString();
    }
    if (parser.isSet(QStringLiteral("help"))) {
        return parser.helpText().toStdString();
    }

    HostOptions options;
    if (parser.isSet(config)) {
        if (auto problem = readConfigFile(parser.value(config), options)) {
            return *problem;
        }
    }
    if (parser.isSet(user)) {
        const auto value = number(parser.value(user));
        if (!value || *value <= 0) {
            return std::string("--user takes a positive number");
        }
        options.user = *value;
    }
    if (parser.isSet(tokenFile)) {
        QFile file(parser.value(tokenFile));
        if (!file.open(QIODevice::ReadOnly)) {
            return "cannot read " + parser.value(tokenFile).toStdString();
        }
        options.userToken = QString::fromUtf8(file.readLine()).trimmed().toStdString();
    }
    if (parser.isSet(endpoint)) {
        options.endpoint = parser.value(endpoint).toStdString();
    }
    if (parser.isSet(service)) {
        options.serviceName = parser.value(service).toStdString();
    }
    if (parser.isSet(settings)) {
        options.settingsDirectory = parser.value(settings).toStdString();
    }
    if (parser.isSet(serviceType)) {
        const auto value = number(parser.value(serviceType));
        if (!value || (*value != 0 && *value != 1)) {
            return std::string("--service-type takes 0 or 1");
        }
        options.serviceType = static_cast<int>(*value);
    }
    options.useCertificates = options.useCertificates && !parser.isSet(noCertificates);
    options.bootstrap = options.bootstrap && !parser.isSet(noBootstrap);
    if (parser.isSet(audioInput)) {
        options.audioInputWav = parser.value(audioInput).toStdString();
    }
    if (parser.isSet(audioOutput)) {
        options.audioOutputWav = parser.value(audioOutput).toStdString();
    }
    if (parser.isSet(contacts)) {
        const auto values = numbers(parser.value(contacts));
        if (!values) {
            return std::string("--contacts takes comma separated numbers");
        }
        options.contacts = *values;
    }
    if (parser.isSet(call)) {
        options.commands.push_back("call " + parser.value(call).toStdString());
    }
    for (const auto& text : parser.values(command)) {
        options.commands.push_back(text.toStdString());
    }
    if (parser.isSet(exitAfter)) {
        bool ok = false;
        const int seconds = parser.value(exitAfter).toInt(&ok);
        if (!ok || seconds <= 0) {
            return std::string("--exit-after takes a positive number of seconds");
        }
        options.exitAfterSeconds = seconds;
    }
    if (options.settingsDirectory.empty()) {
        options.settingsDirectory = (QDir::tempPath() + QStringLiteral("/calls-host-%1").arg(options.user)).toStdString();
    }
    if (options.userToken.empty()) {
        options.userToken = "host-user-" + std::to_string(options.user);
    }
    if (options.callToken.empty()) {
        options.callToken = "host-call-" + std::to_string(options.user);
    }
    return options;
}

} // namespace CallsHost
