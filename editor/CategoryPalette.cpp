/*
 * Turns a category string into a base colour and a display name, and builds the editor's theme
 * from them. One table search serves both, so colour and name come from the same row. The
 * catalogue step starts from a copy of the caller's theme, recolours it, then replaces the title
 * and extends the circuit line.
 */
#include "editor/CategoryPalette.h"

#include "framework/BuiltInModuleBase.h"
#include "framework/Catalogue.h"

namespace tsl::ui
{
namespace
{
    struct CategoryStyle
    {
        const char* word;
        juce::uint32 base;
        // Differs from the matched word only for "Drive", which is shown as "Distortion".
        const char* family;
    };

    // Order matters: "Overdrive" must be tested before "Drive", which it contains.
    constexpr CategoryStyle categoryStyles[] = {
        { "Overdrive", 0xff46b34b, "Overdrive" },
        { "Fuzz", 0xffaeb346, "Fuzz" },
        { "Flanger", 0xff4b46b3, "Flanger" },
        { "Chorus", 0xff4d4965, "Chorus" },
        { "Reverb", 0xff455454, "Reverb" },
        { "Delay", 0xffa85b0e, "Delay" },
        { "Distortion", 0xffb34665, "Distortion" },
        { "Drive", 0xffb34665, "Distortion" },
    };

    constexpr juce::uint32 fallbackColour = 0xff3a3a3c;

    // Returns a pointer into the constant table, or null when no word matches, which callers must
    // check.
    const CategoryStyle* findStyle (const juce::String& category)
    {
        for (const auto& style : categoryStyles)
            if (category.containsIgnoreCase (style.word))
                return &style;

        return nullptr;
    }
} // namespace

juce::Colour categoryColour (const juce::String& category)
{
    const auto* style = findStyle (category);
    return juce::Colour (style != nullptr ? style->base : fallbackColour);
}

juce::String categoryFamilyName (const juce::String& category)
{
    const auto* style = findStyle (category);
    return style != nullptr ? juce::String (style->family) : juce::String();
}

void applyCategoryPalette (EditorTheme& theme, const juce::String& category)
{
    const auto base = categoryColour (category);
    // Among the table's colours only the Overdrive and Fuzz bases pass this threshold.
    const bool bright = base.getPerceivedBrightness() > 0.56f;

    auto& c = theme.colours;
    c[0] = base;
    c[1] = base.darker (0.28f);
    c[2] = bright ? base.darker (0.5f) : base.brighter (0.65f);
    c[3] = juce::Colour (bright ? 0xff141414 : 0xfff7f7f7);
    // The light value has alpha 0xd8, so some of the background shows through it.
    c[4] = juce::Colour (bright ? 0xff2b2b28 : 0xd8ffffff);
    c[5] = juce::Colour (0xff1c1c1e);
    c[6] = bright ? base.brighter (0.45f) : juce::Colours::white;
}

EditorTheme applyCatalogueTheme (EditorTheme theme, const BuiltInModuleBase& module)
{
    const auto category = module.getCategory();
    applyCategoryPalette (theme, category);

    theme.title = lookupCatalogue (module.getModuleUri(), theme.title).name.toUpperCase();

    const auto family = categoryFamilyName (category);
    // The containment test avoids naming the family twice: "Delay" turns "BBD" into "DELAY  //
    // BBD" but leaves "Analog Delay" alone. Applying the theme again therefore adds no second
    // prefix.
    if (family.isNotEmpty() && ! theme.circuitLabel.containsIgnoreCase (family))
        theme.circuitLabel = family.toUpperCase() + "  //  " + theme.circuitLabel;

    return theme;
}
} // namespace tsl::ui
