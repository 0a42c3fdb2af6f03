#include "report_server.h"

#include "wire_reading.h"

#include "tool_http/http_listener.h"
#include "tool_http/serving.h"
#include "tool_http/tls_context.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/json.hpp>
#include <boost/url/parse.hpp>
#include <spdlog/spdlog.h>
#include <zip.h>

#include <deque>
#include <list>

namespace rudiv::reportserver {

namespace asio = boost::asio;
namespace json = boost::json;
using tcp = asio::ip::tcp;
using toolhttp::HttpListener;
using toolhttp::HttpReply;
using toolhttp::HttpRequestData;

namespace {

// Text kept of one part or body in the journal; the size tells what was there.
constexpr std::size_t kJournalTextLimit = 64 * 1024;

struct ScriptedAnswer {
    std::string kind;
    HttpReply reply;
    std::string pathPrefix;
    std::int64_t remaining = 1;
};

HttpReply jsonReply(int status, const json::value& body) { return {status, json::serialize(body)}; }

std::string hex(std::string_view data)
{
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    for (const unsigned char c : data) {
        text += digits[c >> 4];
        text += digits[c & 0xf];
    }
    return text;
}

// True when the bytes can stand in a JSON string that a reader will accept (valid UTF-8).
bool fitsJsonString(std::string_view data)
{
    boost::system::error_code error;
    json::parse(json::serialize(json::string(data)), error);
    return !error;
}

// The entry names of a zip archive, or none when the bytes are no readable archive.
std::optional<json::array> zipEntries(std::string_view data)
{
    if (data.substr(0, 4) != std::string_view("PK\x03\x04", 4))
        return std::nullopt;
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(data.data(), data.size(), 0, &error);
    zip_t* archive = source ? zip_open_from_source(source, ZIP_RDONLY, &error) : nullptr;
    zip_error_fini(&error);
    if (!archive) {
        if (source)
            zip_source_free(source);
        return std::nullopt;
    }
    json::array names;
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    for (zip_int64_t index = 0; index < count; ++index) {
        if (const char* name = zip_get_name(archive, static_cast<zip_uint64_t>(index), 0))
            names.emplace_back(name);
    }
    zip_discard(archive);
    return names;
}

// What the journal shows of some bytes: their JSON when they are JSON, else their text, else the
// hex of their beginning (and the entry names of a zip archive).
void describeContent(json::object& into, std::string_view data)
{
    into["size"] = data.size();
    boost::system::error_code error;
    json::value parsed = json::parse(data, error);
    if (!error) {
        into["json"] = std::move(parsed);
        return;
    }
    // A long text is cut where no UTF-8 sequence continues, so that the cut stays text.
    std::size_t cut = std::min(data.size(), kJournalTextLimit);
    while (cut > 0 && cut < data.size() && (static_cast<unsigned char>(data[cut]) & 0xc0) == 0x80)
        --cut;
    if (fitsJsonString(data.substr(0, cut))) {
        into["text"] = data.substr(0, cut);
        if (cut < data.size())
            into["truncated"] = true;
        return;
    }
    into["head"] = hex(data.substr(0, 64));
    if (std::optional<json::array> names = zipEntries(data))
        into["zipEntries"] = std::move(*names);
}

std::optional<std::string> textMember(const json::object& body, std::string_view name)
{
    const json::value* value = body.if_contains(name);
    if (!value || !value->is_string())
        return std::nullopt;
    return std::string(value->as_string());
}

ScriptedAnswer scriptedAnswer(const json::object& script)
{
    ScriptedAnswer answer;
    answer.kind = textMember(script, "kind").value_or("");
    answer.pathPrefix = textMember(script, "path").value_or("");
    if (const json::value* count = script.if_contains("count"); count && count->is_int64())
        answer.remaining = count->as_int64();
    if (answer.remaining < 1)
        throw std::invalid_argument("count must be positive");
    std::optional<int> status;
    if (const json::value* given = script.if_contains("status")) {
        if (!given->is_int64() || given->as_int64() < 200 || given->as_int64() > 599)
            throw std::invalid_argument("status must be a number from 200 to 599");
        status = static_cast<int>(given->as_int64());
    }
    if (answer.kind == "json") {
        const json::value* body = script.if_contains("body");
        answer.reply = jsonReply(status.value_or(200), body ? *body : json::value(json::object()));
    } else if (answer.kind == "html") {
        answer.reply = {status.value_or(503),
                        "<html><head><title>503 Service Temporarily Unavailable</title></head><body><center><h1>503 Service "
                        "Temporarily Unavailable</h1></center></body></html>",
                        "text/html"};
    } else if (answer.kind == "garbage") {
        answer.reply = {status.value_or(200), std::string("\x1f\x8b\x00{\"commands\":", 14), "application/json"};
    } else if (answer.kind == "stall") {
        answer.reply.delivery = HttpReply::Delivery::Stall;
    } else if (answer.kind == "reset") {
        answer.reply.delivery = HttpReply::Delivery::Reset;
    } else {
        throw std::invalid_argument("unknown kind of answer");
    }
    return answer;
}

} // namespace

struct ReportServer::Impl {
    explicit Impl(const ReportServerOptions& options)
        : options(options)
        , tls(toolhttp::makeServerTlsContext(options.certificateChain, options.privateKey))
    {
        const auto loopback = asio::ip::make_address("127.0.0.1");
        reportListener = std::make_unique<HttpListener>(
            io.get_executor(), tcp::endpoint(loopback, options.reportPort), &tls,
            [this](const HttpRequestData& request) { return report(request); }, options.limits);
        controlListener = std::make_unique<HttpListener>(
            io.get_executor(), tcp::endpoint(loopback, options.controlPort), nullptr,
            [this](const HttpRequestData& request) { return control(request); }, options.limits);
        reportListener->start();
        controlListener->start();
    }

    // Reads the request into a journal entry; throws MalformedInput when its body cannot be read.
    void readBody(const HttpRequestData& request, json::object& entry) const
    {
        if (request.body.empty())
            return;
        if (const std::optional<std::string> boundary = multipartBoundary(request.contentType)) {
            json::array parts;
            for (const MultipartPart& part : readMultipart(request.body, *boundary)) {
                json::object described{{"name", part.name}, {"contentType", part.contentType}};
                if (part.fileName)
                    described["filename"] = *part.fileName;
                if (looksGzipped(part.content)) {
                    described["gzipped"] = part.content.size();
                    describeContent(described, gunzip(part.content, options.unpackLimit));
                } else {
                    describeContent(described, part.content);
                }
                parts.push_back(std::move(described));
            }
            entry["parts"] = std::move(parts);
            return;
        }
        if (request.contentType.rfind("application/json", 0) == 0) {
            boost::system::error_code error;
            json::value body = json::parse(request.body, error);
            if (error)
                throw MalformedInput("the body is not JSON: " + error.message());
            entry["json"] = std::move(body);
            return;
        }
        describeContent(entry, request.body);
    }

    HttpReply report(const HttpRequestData& request)
    {
        json::object entry{{"seq", ++lastSeq},
                           {"method", request.method},
                           {"userAgent", request.userAgent},
                           {"contentType", request.contentType},
                           {"bodySize", request.body.size()}};
        HttpReply reply = jsonReply(200, json::object());
        std::string kind = "default";
        const auto target = boost::urls::parse_origin_form(request.target);
        try {
            if (!target)
                throw MalformedInput("the target cannot be read");
            entry["path"] = target->path();
            json::object query;
            for (const auto& param : target->params())
                query[param.key] = param.value;
            entry["query"] = std::move(query);
            readBody(request, entry);
            const std::string path = target->path();
            for (auto it = scripts.begin(); it != scripts.end(); ++it) {
                if (path.rfind(it->pathPrefix, 0) != 0)
                    continue;
                reply = it->reply;
                kind = it->kind;
                if (--it->remaining == 0)
                    scripts.erase(it);
                break;
            }
        } catch (const MalformedInput& e) {
            spdlog::warn("ReportServer::report(): {} refused: {}", request.method, e.what());
            entry["malformed"] = e.what();
            reply = jsonReply(400, json::object{{"error", e.what()}});
            kind = "refused";
        }
        entry["answer"] = kind;
        entry["status"] = reply.status;
        journal.push_back(std::move(entry));
        while (journal.size() > options.journalLimit)
            journal.pop_front();
        return reply;
    }

    HttpReply control(const HttpRequestData& request)
    {
        const auto target = boost::urls::parse_origin_form(request.target);
        if (!target)
            return jsonReply(400, json::object{{"error", "the target cannot be read"}});
        const std::string path = target->path();
        if (request.method == "GET" && path == "/journal") {
            std::int64_t since = 0;
            if (const auto found = target->params().find("since"); found != target->params().end()) {
                try {
                    since = std::stoll((*found).value);
                } catch (const std::exception&) {
                    return jsonReply(400, json::object{{"error", "since is not a number"}});
                }
            }
            json::array entries;
            for (const json::object& entry : journal) {
                if (entry.at("seq").as_int64() > since)
                    entries.push_back(entry);
            }
            return jsonReply(200, json::object{{"entries", std::move(entries)}});
        }
        if (path != "/answers")
            return jsonReply(404, json::object{{"error", "no such control"}});
        if (request.method == "DELETE") {
            const std::size_t dropped = scripts.size();
            scripts.clear();
            return jsonReply(200, json::object{{"dropped", dropped}});
        }
        if (request.method != "POST")
            return jsonReply(405, json::object{{"error", "GET /journal, POST or DELETE /answers"}});
        boost::system::error_code error;
        const json::value body = json::parse(request.body, error);
        if (error || !body.is_object())
            return jsonReply(400, json::object{{"error", "the body is not a JSON object"}});
        try {
            scripts.push_back(scriptedAnswer(body.as_object()));
        } catch (const std::invalid_argument& e) {
            return jsonReply(400, json::object{{"error", e.what()}});
        }
        return jsonReply(200, json::object{{"queued", scripts.size()}});
    }

    ReportServerOptions options;
    std::int64_t lastSeq = 0;
    std::deque<json::object> journal;
    std::list<ScriptedAnswer> scripts;
    asio::ssl::context tls;
    asio::io_context io;
    std::unique_ptr<HttpListener> reportListener;
    std::unique_ptr<HttpListener> controlListener;
    std::unique_ptr<asio::signal_set> signals;
};

ReportServer::ReportServer(const ReportServerOptions& options)
    : m_impl(std::make_unique<Impl>(options))
{
}

ReportServer::~ReportServer() = default;

std::string ReportServer::portsJson() const
{
    return json::serialize(
        json::object{{"report", m_impl->reportListener->port()}, {"control", m_impl->controlListener->port()}});
}

void ReportServer::run() { toolhttp::runUntilStopped(m_impl->io, "ReportServer"); }

void ReportServer::stop() { m_impl->io.stop(); }

void ReportServer::stopOnTerminationSignals() { m_impl->signals = toolhttp::stopOnTerminationSignals(m_impl->io); }

} // namespace rudiv::reportserver
