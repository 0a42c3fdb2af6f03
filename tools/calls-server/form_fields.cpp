#include "form_fields.h"

#include <boost/url/params_view.hpp>

#include <algorithm>
#include <charconv>

namespace rudiv::callsserver {

bool appendFormFields(std::string_view encoded, FormFields& fields)
{
    if (encoded.empty())
        return true;
    boost::urls::encoding_opts options;
    // Forms write a space as "+".
    options.space_as_plus = true;
    // Boost.URL 1.81 reads the last value of a params_view up to a NUL byte, past the end of the
    // view; a string of its own ends there.
    const std::string text(encoded);
    try {
        const boost::urls::params_view params(text, options);
        for (const boost::urls::param& param : params)
            fields.emplace_back(param.key, param.value);
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

const std::string* findField(const FormFields& fields, std::string_view name)
{
    const auto found = std::find_if(fields.begin(), fields.end(), [name](const auto& field) { return field.first == name; });
    return found == fields.end() ? nullptr : &found->second;
}

std::optional<std::int64_t> parseDecimal(std::string_view text)
{
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

} // namespace rudiv::callsserver
