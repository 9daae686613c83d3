#pragma once

#include "editor/EditorRecords.h"

namespace tsl
{
class BuiltInModuleBase;
}

namespace tsl::ui
{
// Every face is coloured by its category, never by its model. The category string is matched by
// case-insensitive containment against a fixed word order; the first word found wins.
juce::Colour categoryColour (const juce::String& category);

// Overwrites all seven theme colours with the palette derived from the category's base colour:
// dark text on bright bases, light text on dark ones.
void applyCategoryPalette (EditorTheme& theme, const juce::String& category);

// One display word per category ("" when no word matches), put in front of the circuit line.
juce::String categoryFamilyName (const juce::String& category);

// The theme the editor actually shows: category palette, catalogue name as the title (the
// model's own title when the catalogue lacks its URI), family name in front of the circuit line.
EditorTheme applyCatalogueTheme (EditorTheme theme, const BuiltInModuleBase& module);
} // namespace tsl::ui
