#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/json/object.hpp>
#include <boost/json/value_from.hpp>
#include <boost/json/value_to.hpp>

#include "event_type.h"

namespace pellix::detail::props {

class base_prop {
public:
    virtual ~base_prop() = default;
    virtual void read(const boost::json::object& from) = 0;
    virtual void write(boost::json::object& to) const = 0;
};

// Lists the properties of one owner, in order; owns none of them.
class registry {
public:
    registry() { m_props.reserve(16); }
    void reg(base_prop& prop) { m_props.push_back(&prop); }
    void read_all(const boost::json::object& from)
    {
        for (base_prop* prop : m_props) {
            prop->read(from);
        }
    }
    void write_all(boost::json::object& to) const
    {
        for (const base_prop* prop : m_props) {
            prop->write(to);
        }
    }

private:
    std::vector<base_prop*> m_props;
};

template <typename T>
class prop : public base_prop {
public:
    explicit prop(const char* name, std::optional<T> value = std::nullopt)
        : m_value(std::move(value))
        , m_name(name ? name : "")
    {
    }
    prop(registry& owner, const char* name)
        : prop(name)
    {
        owner.reg(*this);
    }

    void read(const boost::json::object& from) override
    {
        if (const boost::json::value* member = from.if_contains(m_name)) {
            m_value.emplace(convert(*member));
        }
    }
    void write(boost::json::object& to) const override
    {
        if (m_value) {
            to[m_name] = boost::json::value_from(*m_value);
        }
    }

    const std::optional<T>& value() const { return m_value; }
    void set(T value) { m_value.emplace(std::move(value)); }
    void reset() { m_value.reset(); }
    std::string_view name() const { return m_name; }

private:
    static T convert(const boost::json::value& member)
    {
        if constexpr (std::is_same_v<T, long>) {
            return member.to_number<std::int64_t>();
        } else if constexpr (std::is_same_v<T, std::string>) {
            return std::string(member.as_string());
        } else {
            return boost::json::value_to<T>(member);
        }
    }

    std::optional<T> m_value;
    std::string_view m_name;
};

using text_prop = prop<std::string>;
using int_prop = prop<long>;
using type_prop = prop<event_type_ref>;

} // namespace pellix::detail::props
