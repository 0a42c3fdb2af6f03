#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

// The shared wire samples of tests/data/signaling.
inline std::filesystem::path samplesFolder() { return SIGNALING_SAMPLES; }

inline std::string sample(const std::string& name)
{
    std::ifstream file(samplesFolder() / name, std::ios::binary);
    if (!file) {
        throw std::runtime_error("no wire sample " + name);
    }
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}
