#pragma once

#include <juce_graphics/juce_graphics.h>

namespace tsl::ui
{
// The pedal body: an embedded enclosure texture recoloured in the category's base colour, with
// the category's icon stamped into its middle. Message thread only.
void drawCategoryArtwork (juce::Graphics& g, juce::Rectangle<float> bounds, float cornerSize, int layout,
                          const juce::String& category);

// 1 distortion, 2 delay, 3 overdrive, 4 fuzz, 5 flanger, 6 chorus, 7 reverb; 0 when no word matches.
int categoryIndex (const juce::String& category);

// The recoloured texture of a layout and category, computed once per process and then shared
// by every editor. Invalid when the layout has no texture or the picture does not decode.
juce::Image getTintedTexture (int layout, int index, const juce::String& category);

// Recolours a texture by its brightness relief around its mean, shaded like a lit enclosure:
// brighter top edge, darker bottom and right edges, a soft glow near the top. Warm bases get
// weaker highlights.
juce::Image tintEnclosureTexture (const juce::Image& source, juce::Colour base, bool warm);

// The icon of a category index; invalid for 0 and anything above 7.
juce::Image loadCategoryIcon (int index);

// The embedded enclosure texture of a layout (0 to 3), the variant for layouts 1 and 2 when asked.
juce::Image loadEnclosureTexture (int layout, bool variant);
} // namespace tsl::ui
