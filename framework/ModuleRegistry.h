#pragma once

#include "framework/BuiltInModuleBase.h"

#include <memory>
#include <vector>

namespace tsl
{
// Internal module API: the descriptions of every built-in model, built once per loaded library.
const std::vector<juce::PluginDescription>& getModuleDescriptions();
std::vector<juce::PluginDescription> buildModuleDescriptions();
bool isBuiltInModule (const juce::PluginDescription& description);

// Creates the module that a description names and prepares it (44100 Hz when the rate is not
// positive, at least 64 samples per block).
std::unique_ptr<BuiltInModuleBase> createModuleInstance (const juce::PluginDescription& description,
                                                         double sampleRate, int blockSize);

// The 32 model URIs in the factory's order.
const juce::StringArray& getModelUris();
} // namespace tsl
