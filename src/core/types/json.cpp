#include "core/types/json/json.h"

#include "core/types/assert.h"

#include <rapidjson/error/en.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <limits>

namespace calls::meta::detail {

namespace {

// Configuration and signaling documents nest a few levels deep. The archive's parser recurses per
// level, so a hostile document nested thousands deep must not reach it.
constexpr unsigned kMaxNestingDepth = 256;

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view kEmptyObject = "{}";

// A number whose digits are all zeros but that is written as a real ("0e50", "-0.000...0") sends
// RapidJSON 1.1's full-precision conversion into undefined behaviour (a count of leading zeros of
// zero). Such numbers are exactly +0.0 or -0.0, so they are handed on written that way.
struct ZeroNumber {
    std::size_t offset = 0;
    std::size_t length = 0;
    bool negative = false;
};

bool isRealZero(std::string_view number)
{
    bool real = false;
    for (const char c : number) {
        if (c == 'e' || c == 'E') {
            return true; // the mantissa before it had only zeros
        }
        if (c == '.') {
            real = true;
        } else if (c >= '1' && c <= '9') {
            return false;
        }
    }
    return real;
}

// Checks a text without building it: one JSON value under the strict grammar, its root an object,
// nested no deeper than the limit. Numbers are taken as their text, so none is converted here.
class DocumentScan : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, DocumentScan> {
public:
    explicit DocumentScan(const rapidjson::MemoryStream& stream)
        : m_stream(stream)
    {
    }

    bool Default()
    {
        noteRoot(false);
        return true;
    }
    bool RawNumber(const char* text, rapidjson::SizeType length, bool)
    {
        noteRoot(false);
        const std::string_view number(text, length);
        if (isRealZero(number)) {
            m_zeros.push_back({m_stream.Tell() - length, length, number.front() == '-'});
        }
        return true;
    }
    bool StartObject()
    {
        noteRoot(true);
        return enter();
    }
    bool StartArray()
    {
        noteRoot(false);
        return enter();
    }
    bool EndObject(rapidjson::SizeType)
    {
        --m_depth;
        return true;
    }
    bool EndArray(rapidjson::SizeType)
    {
        --m_depth;
        return true;
    }

    bool rootIsObject() const { return m_rootIsObject; }
    const std::vector<ZeroNumber>& zeros() const { return m_zeros; }

private:
    void noteRoot(bool isObject)
    {
        if (!m_rootSeen) {
            m_rootSeen = true;
            m_rootIsObject = isObject;
        }
    }
    bool enter() { return ++m_depth <= kMaxNestingDepth; }

    const rapidjson::MemoryStream& m_stream;
    std::vector<ZeroNumber> m_zeros;
    unsigned m_depth = 0;
    bool m_rootSeen = false;
    bool m_rootIsObject = false;
};

bool withinDepth(const rapidjson::Value& root)
{
    // Walks the tree with an explicit stack so that the check itself cannot overflow.
    std::vector<std::pair<const rapidjson::Value*, unsigned>> pending{{&root, 1}};
    while (!pending.empty()) {
        const auto [value, depth] = pending.back();
        pending.pop_back();
        if (depth > kMaxNestingDepth) {
            return false;
        }
        if (value->IsObject()) {
            for (auto it = value->MemberBegin(); it != value->MemberEnd(); ++it) {
                if (it->value.IsObject() || it->value.IsArray()) {
                    pending.emplace_back(&it->value, depth + 1);
                }
            }
        } else if (value->IsArray()) {
            for (auto it = value->Begin(); it != value->End(); ++it) {
                if (it->IsObject() || it->IsArray()) {
                    pending.emplace_back(&*it, depth + 1);
                }
            }
        }
    }
    return true;
}

thread_local bool strictWire = false;

} // namespace

StrictWireScope::StrictWireScope()
    : m_previous(strictWire)
{
    strictWire = true;
}

StrictWireScope::~StrictWireScope() { strictWire = m_previous; }

bool StrictWireScope::active() { return strictWire; }

bool openedArray(InputArchive& ar)
{
    // Only an array has a size; asking an object for one trips RapidJSON's assertion.
    try {
        cereal::size_type size = 0;
        ar.loadSize(size);
        return true;
    } catch (const cereal::RapidJSONException&) {
        return false;
    }
}

void throwNotFound(const char* name)
{
    throw cereal::Exception("JSON Parsing failed - provided NVP (" + std::string(name != nullptr ? name : "") + ") not found");
}

void throwMemberFailure(const char* message) { throw cereal::Exception(message); }

NodeKind openNode(InputArchive& ar, const char* name)
{
    ar.setNextName(name);
    try {
        ar.startNode();
    } catch (const cereal::RapidJSONException&) {
        // The member was found but is neither an object nor an array: RapidJSON refused to
        // iterate it, and nothing was opened.
        return NodeKind::Scalar;
    }
    return NodeKind::Container;
}

bool consumeNullOrBool(InputArchive& ar, const char* name)
{
    ar.setNextName(name);
    try {
        std::nullptr_t null = nullptr;
        ar.loadValue(null);
        return true;
    } catch (const cereal::RapidJSONException&) {
    }
    ar.setNextName(name);
    try {
        bool flag = false;
        ar.loadValue(flag);
        return true;
    } catch (const cereal::RapidJSONException&) {
    }
    return false;
}

void readFieldTrials(InputArchive& ar, const char* name, FieldTrialMap& out)
{
    if (openNode(ar, name) == NodeKind::Scalar) {
        throwMemberFailure("JSON Parsing error - not a map");
    }
    NodeGuard guard(ar);
    // Only an object with members has a name at its first position.
    if (ar.getNodeName() == nullptr) {
        throwMemberFailure("JSON Parsing error - not a map");
    }
    FieldTrialMap trials;
    while (const char* trial = ar.getNodeName()) {
        std::string key = trial;
        std::string group;
        ar.loadValue(group); // no name pending: the member at the current position
        if (group.find('/') != std::string::npos) {
            throwMemberFailure("JSON Parsing error - invalid field trial");
        }
        trials.emplace(std::move(key), std::move(group)); // the first of two equal names wins
    }
    out = std::move(trials);
}

void writeFieldTrials(OutputArchive& ar, const char* name, const FieldTrialMap& trials)
{
    // Checked before anything is written: WebRTC separates trials and groups with '/'.
    for (const auto& [trial, group] : trials) {
        if (group.find('/') != std::string::npos) {
            throwMemberFailure("JSON Saving error - invalid field trial");
        }
    }
    ar.setNextName(name);
    ar.startNode();
    for (const auto& [trial, group] : trials) {
        ar.setNextName(trial.c_str());
        ar.writeName();
        ar.saveValue(group);
    }
    ar.finishNode();
}

float narrowToFloat(double value)
{
    // A number beyond the float range reads as an infinity (the plain conversion is undefined).
    constexpr double largest = std::numeric_limits<float>::max();
    if (value > largest) {
        return std::numeric_limits<float>::infinity();
    }
    if (value < -largest) {
        return -std::numeric_limits<float>::infinity();
    }
    return static_cast<float>(value);
}

void writeReal(OutputArchive& ar, const char* name, double value, bool singlePrecision)
{
    // A float beyond its range (read from a larger number) still has the form below, which reads
    // back as the same infinity.
    if (strictWire && (std::isnan(value) || (std::isinf(value) && !singlePrecision))) {
        throwMemberFailure("JSON Saving error - the number is not finite");
    }
    ar.setNextName(name);
    ar.writeName();
    if (std::isnan(value)) {
        // JSON has no NaN; null keeps the output valid and reads back as a missing value.
        ar.saveValue(nullptr);
    } else if (std::isinf(value)) {
        if (singlePrecision) {
            // Beyond the float range, so it reads back as the same infinity.
            ar.saveValue(value > 0 ? 1e39 : -1e39);
        } else {
            ar.saveValue(nullptr);
        }
    } else {
        ar.saveValue(value);
    }
}

std::string_view documentText(std::string_view text, std::string& rewritten)
{
    std::string error;
    return checkedDocumentText(text, rewritten, error).value_or(kEmptyObject);
}

std::optional<std::string_view> checkedDocumentText(std::string_view text, std::string& rewritten, std::string& error)
{
    if (text.starts_with(kByteOrderMark)) {
        text.remove_prefix(kByteOrderMark.size());
    }
    rapidjson::MemoryStream stream(text.data(), text.size());
    rapidjson::Reader reader;
    DocumentScan scan(stream);
    const auto result = reader.Parse<rapidjson::kParseIterativeFlag | rapidjson::kParseNumbersAsStringsFlag>(stream, scan);
    if (result.IsError()) {
        error = rapidjson::GetParseError_En(result.Code());
        if (result.Code() == rapidjson::kParseErrorTermination) {
            error = "nested too deeply";
        }
        error += " at offset " + std::to_string(result.Offset());
        return std::nullopt;
    }
    if (!scan.rootIsObject()) {
        error = "the root is not an object";
        return std::nullopt;
    }
    if (scan.zeros().empty()) {
        return text;
    }
    rewritten.clear();
    rewritten.reserve(text.size());
    std::size_t copied = 0;
    for (const auto& zero : scan.zeros()) {
        rewritten.append(text.substr(copied, zero.offset - copied));
        rewritten.append(zero.negative ? "-0.0" : "0.0");
        copied = zero.offset + zero.length;
    }
    rewritten.append(text.substr(copied));
    return rewritten;
}

void compactJson(std::string& text)
{
    // The indented writer puts layout whitespace only between tokens; inside strings every control
    // character is escaped, so spaces there are content and stay.
    std::size_t out = 0;
    bool inString = false;
    bool escaped = false;
    for (const char c : text) {
        if (inString) {
            if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == '"') {
                inString = false;
            }
        } else if (c == ' ' || c == '\n') {
            continue;
        } else if (c == '"') {
            inString = true;
        }
        text[out++] = c;
    }
    text.resize(out);
}

InputArchiveHolder::InputArchiveHolder(std::istream& stream)
{
    try {
        m_archive.emplace(stream);
    } catch (const cereal::Exception&) {
        m_fallbackStream.emplace(kEmptyObject.data(), kEmptyObject.size());
        m_archive.emplace(*m_fallbackStream);
    }
}

void reportNamedVariantAssertion(const std::string& message) { calls::detail::reportAssertion("false", message); }

} // namespace calls::meta::detail

namespace calls::util {

std::string documentToText(const rapidjson::Document& document)
{
    if (!document.IsObject() || !meta::detail::withinDepth(document)) {
        return std::string{meta::detail::kEmptyObject};
    }
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer, rapidjson::UTF8<>, rapidjson::UTF8<>, rapidjson::CrtAllocator,
                      rapidjson::kWriteNoFlags>
        writer(buffer);
    if (!document.Accept(writer)) {
        // NaN or an infinity: not JSON, read like any other unreadable document.
        return std::string{meta::detail::kEmptyObject};
    }
    return std::string{buffer.GetString(), buffer.GetSize()};
}

} // namespace calls::util
