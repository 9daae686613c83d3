#pragma once

// Reads a bundle's VST3 factory straight through its exported GetPluginFactory, without JUCE in
// between, so the class IDs and factory strings are the bytes a host really sees.

#include <array>
#include <string>
#include <vector>

namespace tsl::hosttest
{
struct RawClassInfo
{
    std::array<unsigned char, 16> cid {};
    std::string category;
    std::string name;
    std::string subCategories; // empty when the factory has no IPluginFactory2
    std::string vendor;
    std::string version;
    std::string sdkVersion;
};

struct RawFactoryInfo
{
    bool loaded = false;
    std::string error;
    std::string vendor, url, email;
    bool unicode = false;
    bool hasModuleEntry = false, hasModuleExit = false;
    std::vector<RawClassInfo> classes;
};

RawFactoryInfo readFactory (const std::string& sharedObjectPath);
} // namespace tsl::hosttest
