#pragma once

#include <juce_core/juce_core.h>

namespace tsl
{
struct CatalogueEntry
{
    juce::String name;        // catalogue name, shown in capitals as the pedal's title
    juce::String displayName; // name followed by the device label in parentheses
};

CatalogueEntry makeCatalogueEntry (const char* name, const char* label);

// Exact, case-sensitive lookup; an unknown URI gives the fallback as both names.
CatalogueEntry lookupCatalogue (const juce::String& uri, const juce::String& fallback);
} // namespace tsl
