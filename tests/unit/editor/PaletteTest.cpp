#include "FakeModule.h"
#include "editor/CategoryPalette.h"
#include "framework/Catalogue.h"

#include <gtest/gtest.h>

using namespace tsl;
using namespace tsl::ui;

namespace
{
struct CategoryCase
{
    const char* category;
    juce::uint32 base;
    bool brightBase; // dark text on it
    const char* family;
};

// The seven categories the models use, the case-insensitive matching, word order and the fallback.
const CategoryCase categoryCases[] = {
    { "Overdrive", 0xff46b34b, true, "Overdrive" },
    { "Distortion", 0xffb34665, false, "Distortion" },
    { "Fuzz / Boost", 0xffaeb346, true, "Fuzz" },
    { "Delay / Echo", 0xffa85b0e, false, "Delay" },
    { "Chorus / Ensemble", 0xff4d4965, false, "Chorus" },
    { "Flanger", 0xff4b46b3, false, "Flanger" },
    { "Reverb", 0xff455454, false, "Reverb" },
    { "OVERDRIVE", 0xff46b34b, true, "Overdrive" },
    { "fuzz / boost", 0xffaeb346, true, "Fuzz" },
    { "Drive", 0xffb34665, false, "Distortion" },         // "Drive" alone is a distortion ...
    { "Soft overdrive", 0xff46b34b, true, "Overdrive" },  // ... but "Overdrive" is tested first
    { "Reverb + Delay", 0xff455454, false, "Reverb" },    // first word in the fixed order wins
    { "Delay / Flanger", 0xff4b46b3, false, "Flanger" },
    { "", 0xff3a3a3c, false, "" },
    { "Synth", 0xff3a3a3c, false, "" },
};

bool isLightTextPalette (const EditorTheme& t)
{
    return t.colours[3] == juce::Colour (0xfff7f7f7) && t.colours[4] == juce::Colour (0xd8ffffff)
           && t.colours[6] == juce::Colours::white;
}
} // namespace

TEST (Palette, BaseColourFamilyAndTextContrastFollowTheCategory)
{
    for (const auto& c : categoryCases)
    {
        SCOPED_TRACE (c.category);
        const juce::Colour base (c.base);
        EXPECT_EQ (categoryColour (c.category), base);
        EXPECT_EQ (categoryFamilyName (c.category), juce::String (c.family));

        EditorTheme theme;
        theme.title = "T";
        theme.subtitle = "S";
        theme.circuitLabel = "C";
        theme.colours.fill (juce::Colours::magenta);
        applyCategoryPalette (theme, c.category);

        EXPECT_EQ (theme.title, "T");
        EXPECT_EQ (theme.subtitle, "S");
        EXPECT_EQ (theme.circuitLabel, "C");
        EXPECT_EQ (theme.colours[0], base);
        EXPECT_EQ (theme.colours[1], base.darker (0.28f));
        EXPECT_EQ (theme.colours[5], juce::Colour (0xff1c1c1e));
        if (c.brightBase)
        {
            EXPECT_EQ (theme.colours[2], base.darker (0.5f));
            EXPECT_EQ (theme.colours[3], juce::Colour (0xff141414));
            EXPECT_EQ (theme.colours[4], juce::Colour (0xff2b2b28));
            EXPECT_EQ (theme.colours[6], base.brighter (0.45f));
        }
        else
        {
            EXPECT_EQ (theme.colours[2], base.brighter (0.65f));
            EXPECT_TRUE (isLightTextPalette (theme));
        }
    }
}

TEST (Palette, ColourArithmeticIsJuces)
{
    // darker(k) scales by 1/(1+k) and brighter(k) maps c to 255-(255-c)/(1+k), both truncating:
    // worked by hand for the delay base 0xffa85b0e.
    const juce::Colour base (0xffa85b0e);
    EXPECT_EQ (base.darker (0.28f), juce::Colour (0xff83470a));   // 168/1.28=131.25, 91/1.28=71.1, 14/1.28=10.9
    EXPECT_EQ (base.brighter (0.65f), juce::Colour (0xffca9b6c)); // 255-87/1.65=202.3, 255-164/1.65=155.6, 255-241/1.65=108.9
    EXPECT_GT (juce::Colour (0xff46b34b).getPerceivedBrightness(), 0.56f);
    EXPECT_GT (juce::Colour (0xffaeb346).getPerceivedBrightness(), 0.56f);
    EXPECT_LT (juce::Colour (0xffb34665).getPerceivedBrightness(), 0.56f);
}

TEST (Palette, CatalogueThemeRetitlesAndPrefixesTheCircuitLine)
{
    struct Case
    {
        const char* category;
        const char* uri;
        const char* title;
        const char* circuit;
        juce::String expectedTitle;
        const char* expectedCircuit;
    };
    const Case cases[] = {
        // A catalogued URI: its catalogue name in capitals replaces the model's title.
        { "Flanger", "tsl://jet117", "JET 117", "CIRCUIT 1975", lookupCatalogue ("tsl://jet117", {}).name.toUpperCase(),
          "FLANGER  //  CIRCUIT 1975" },
        // An unknown URI keeps the model's own title, in capitals.
        { "Reverb", "tsl://nowhere", "little room", "CIRCUIT 1990", "LITTLE ROOM", "REVERB  //  CIRCUIT 1990" },
        // The catalogue matches URIs exactly: another case is unknown.
        { "Reverb", "TSL://JET117", "big hall", "CIRCUIT 1990", "BIG HALL", "REVERB  //  CIRCUIT 1990" },
        // The family is already named, in any case: no second prefix.
        { "Chorus / Ensemble", "tsl://x", "T", "chorus circuit 1981", "T", "chorus circuit 1981" },
        { "Drive", "tsl://x", "T", "DISTORTION 1978", "T", "DISTORTION 1978" },
        // No family, no prefix; the fallback palette.
        { "Synth", "tsl://x", "t", "CIRCUIT 2020", "T", "CIRCUIT 2020" },
        { "Delay / Echo", "tsl://x", "t", "", "T", "DELAY  //  " },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.category) + " " + c.uri);
        test::FakeModule module (c.category, c.uri);
        EditorTheme theme;
        theme.title = c.title;
        theme.subtitle = "sub // line";
        theme.circuitLabel = c.circuit;
        theme.colours.fill (juce::Colours::magenta);

        const auto shown = applyCatalogueTheme (theme, module);
        EXPECT_EQ (shown.title, c.expectedTitle);
        EXPECT_EQ (shown.circuitLabel, juce::String (c.expectedCircuit));
        EXPECT_EQ (shown.subtitle, "sub // line");
        EXPECT_EQ (shown.colours[0], categoryColour (c.category));
        EXPECT_EQ (theme.title, c.title) << "the caller's theme is a copy";
    }
}
