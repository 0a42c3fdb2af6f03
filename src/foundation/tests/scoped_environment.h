#pragma once

#include <cstdlib>
#include <optional>
#include <string>

// Gives one environment variable back its value (or absence) when the test is done with it.
class ScopedEnvironmentVariable {
public:
    explicit ScopedEnvironmentVariable(std::string name)
        : m_name(std::move(name))
    {
        if (const char* value = std::getenv(m_name.c_str()))
            m_saved = value;
    }
    ~ScopedEnvironmentVariable() { assign(m_saved ? m_saved->c_str() : nullptr); }
    ScopedEnvironmentVariable(const ScopedEnvironmentVariable&) = delete;
    ScopedEnvironmentVariable& operator=(const ScopedEnvironmentVariable&) = delete;

    // Null unsets the variable.
    void assign(const char* value) const
    {
        if (value) {
            ::setenv(m_name.c_str(), value, 1);
        } else {
            ::unsetenv(m_name.c_str());
        }
    }

private:
    std::string m_name;
    std::optional<std::string> m_saved;
};
