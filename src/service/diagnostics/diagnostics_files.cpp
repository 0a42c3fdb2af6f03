#include <QDebug>
#include <QString>

#include <fmt/format.h>
#include <re2/re2.h>

#include <algorithm>
#include <charconv>
#include <climits>
#include <stdexcept>

#include "diagnostics/diagnostics_support.h"
#include "diagnostics/diagnostics_log.h"

namespace fs = std::filesystem;

namespace Common::DiagnosticsSupport {

namespace {

const RE2& logFilePattern()
{
    static const RE2 pattern(R"(log(\.\d+)?\.txt)");
    return pattern;
}

// A folder that exists and is one; `error` keeps the status query's result.
bool isExistingFolder(const fs::path& folder, std::error_code& error)
{
    error.clear();
    const fs::file_status status = fs::status(folder, error);
    if (error || !fs::exists(status)) {
        return false;
    }
    return fs::is_directory(status);
}

// A regular file itself: a link may name a file anywhere, so links never count.
bool isPlainRegularFile(const fs::directory_entry& entry)
{
    std::error_code error;
    return fs::is_regular_file(entry.symlink_status(error)) && !error;
}

// Walks the folder's own entries; `visit` gets each plain regular file and its UTF-8 name. The
// error that ended the walk, if any, stays in `error`.
template <class Visitor>
void walkFolder(const fs::path& folder, std::error_code& error, Visitor&& visit)
{
    fs::directory_iterator it(folder, error);
    for (; !error && it != fs::directory_iterator(); it.increment(error)) {
        if (isPlainRegularFile(*it)) {
            visit(*it, Util::getUtf8Path(it->path().filename()));
        }
    }
}

} // namespace

namespace Util {

std::string getUtf8Path(const fs::path& path) { return path.native(); }

std::string getGenericUtf8Path(const fs::path& path)
{
    std::string result;
    for (const fs::path& element : path) {
        const std::string text = element.native();
        if (text.empty()) {
            continue;
        }
        if (text == "/") {
            result.assign(1, '/');
            continue;
        }
        if (!result.empty() && result.back() != '/') {
            result += '/';
        }
        result += text;
    }
    return result;
}

fs::path fromUtf8Path(const std::string& text) { return fs::path(text); }

} // namespace Util

LogFileCollector::LogFileCollector(const fs::path& directory)
    : m_directory(directory)
{
}

std::vector<Item> LogFileCollector::collectFiles()
{
    std::error_code error;
    if (!isExistingFolder(m_directory, error)) {
        logError(fmt::format("LogFileCollector: Directory does not exist or is not a directory: {}; ec: {}",
                             Util::getUtf8Path(m_directory), error.message()));
        return {};
    }
    std::vector<std::pair<std::string, fs::path>> found;
    walkFolder(m_directory, error, [&found](const fs::directory_entry& entry, const std::string& name) {
        if (RE2::FullMatch(name, logFilePattern())) {
            found.emplace_back(name, entry.path());
        }
    });
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first > b.first; });

    std::vector<Item> items;
    std::int32_t counter = 0;
    for (auto& [name, path] : found) {
        const std::int32_t importance = name == "log.txt" ? INT32_MAX : counter++;
        items.push_back(Item{std::move(path), importance});
    }
    return items;
}

struct RegexFileCollector::Compiled {
    explicit Compiled(const std::string& pattern)
        : regex(pattern, options())
    {
    }
    static RE2::Options options()
    {
        RE2::Options made;
        made.set_log_errors(false);
        return made;
    }
    RE2 regex;
};

RegexFileCollector::RegexFileCollector(fs::path directory, std::string pattern, std::size_t lastN, PostProcessor postProcessor,
                                       Comparator comparator)
    : m_directory(std::move(directory))
    , m_pattern(std::move(pattern))
    , m_lastN(lastN)
    , m_postProcessor(std::move(postProcessor))
    , m_comparator(std::move(comparator))
{
    if (m_pattern.size() > kMaxPatternLength) {
        throw std::invalid_argument(fmt::format("the pattern is longer than {} bytes", kMaxPatternLength));
    }
    m_regex = std::make_unique<Compiled>(m_pattern);
    if (!m_regex->regex.ok()) {
        throw std::invalid_argument(m_regex->regex.error());
    }
}

RegexFileCollector::~RegexFileCollector() = default;

std::string RegexFileCollector::getUtf8Path(const fs::path& path) { return Util::getUtf8Path(path); }

std::vector<Item> RegexFileCollector::collectFiles()
{
    std::error_code error;
    if (!isExistingFolder(m_directory, error)) {
        logError(fmt::format("RegexFileCollector: Directory does not exist or is not a directory: {}", getUtf8Path(m_directory)));
        return {};
    }
    std::vector<Item> items;
    try {
        walkFolder(m_directory, error, [this, &items](const fs::directory_entry& entry, const std::string& name) {
            if (RE2::FullMatch(name, m_regex->regex)) {
                items.push_back(Item{entry.path(), INT32_MIN});
            }
        });
    } catch (const fs::filesystem_error& failure) {
        logError(
            fmt::format("RegexFileCollector: directory iteration failed for {}: {}", getUtf8Path(m_directory), failure.what()));
    }
    if (error) {
        logError(
            fmt::format("RegexFileCollector: directory iteration error for {}: {}", getUtf8Path(m_directory), error.message()));
    }
    if (m_postProcessor) {
        m_postProcessor(items);
    }
    if (m_comparator) {
        std::sort(items.begin(), items.end(), m_comparator);
    }
    if (m_lastN != 0 && items.size() > m_lastN) {
        items.erase(items.begin(), items.end() - static_cast<std::ptrdiff_t>(m_lastN));
    }
    logInfo(fmt::format("RegexFileCollector: Collected {} files (lastN={}) matching pattern '{}' from {}", items.size(), m_lastN,
                        m_pattern, getUtf8Path(m_directory)));
    return items;
}

void assignImportanceFromFileNumber(std::vector<Item>& items)
{
    for (Item& item : items) {
        const std::string name = Util::getUtf8Path(item.path.filename());
        const auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
        const auto begin = std::find_if(name.begin(), name.end(), isDigit);
        const auto end = std::find_if_not(begin, name.end(), isDigit);
        std::int32_t value = 0;
        if (begin == end ||
            std::from_chars(name.data() + (begin - name.begin()), name.data() + (end - name.begin()), value).ec != std::errc()) {
            value = 0;
        }
        item.importance = value;
    }
}

bool isLessImportant(const Item& a, const Item& b) { return a.importance < b.importance; }

std::unique_ptr<diagnostics::DiagnosticsFileCollector> CollectorFactory::createCollector(const CollectorSpec& spec,
                                                                                         std::error_code& error)
{
    const auto* regexSpec = std::get_if<SDK::RegexCollectorSpec>(&spec);
    if (!regexSpec) {
        logError("CollectorFactory: Unable to create UnknownFileCollector");
        return nullptr;
    }
    const fs::path directory = Util::fromUtf8Path(regexSpec->directory);
    try {
        return std::make_unique<RegexFileCollector>(directory, regexSpec->pattern, 5, &assignImportanceFromFileNumber,
                                                    &isLessImportant);
    } catch (const std::exception& failure) {
        logError(fmt::format("CollectorFactory: Failed to create RegexFileCollector: {}", failure.what()));
        error = std::make_error_code(std::errc::invalid_argument);
        return nullptr;
    }
}

} // namespace Common::DiagnosticsSupport
