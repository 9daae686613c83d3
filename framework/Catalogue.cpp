/*
 * Turns a module's URI into the names a user sees, using a constant table private to this code. A
 * lookup walks the table from the top and hands the matching row's texts to the entry maker, which
 * builds the longer name from the shorter one. A URI without a row still yields an entry, because
 * the caller supplies the name to fall back on.
 */
#include "framework/Catalogue.h"

namespace tsl
{
namespace
{
    struct CatalogueRow
    {
        // Compared as a whole string, so it has to be spelled exactly as in createModule, which
        // tests the same URIs.
        const char* uri;
        const char* name;  // UTF-8
        const char* label; // UTF-8
    };

    constexpr CatalogueRow catalogueRows[] = {
        { "tsl://808", "Fern Drive", "808" },
        { "tsl://sd1", "Marigold Drive", "SD-1" },
        { "tsl://ocd", "Obsidian Drive", "OCD" },
        { "tsl://centaur", "Gilded Drive", "Centaur" },
        { "tsl://ds1", "Ember Distortion", "DS-1" },
        { "tsl://rat", "Thorn Distortion", "RAT" },
        { "tsl://mt2", "Iron Distortion", "MT-2" },
        { "tsl://bigmuff", "Moss Fuzz", "Big Muff" },
        { "tsl://rangemaster", "Treble Bloom", "Rangemaster" },
        { "tsl://fuzzface", "Round Fuzz", "Fuzz Face" },
        { "tsl://octavia", "Octave Fuzz", "Octavia" },
        { "tsl://re201", "Spool Echo", "RE-201" },
        { "tsl://ep3", "Cartridge Echo", "EP-3" },
        { "tsl://elcapistan", "Reel Delay", "dTape" },
        { "tsl://memoryman", "Bucket Echo", "BBD" },
        { "tsl://dm2", "Dusk Delay", "DM-2" },
        { "tsl://dd2", "Crystal Delay", "DD-2" },
        { "tsl://dimensiond", "Prism Ensemble", "Dim-D" },
        { "tsl://ce1", "Willow Ensemble", "CE-1" },
        { "tsl://ce2", "Ripple Chorus", "CE-2" },
        { "tsl://ch1", "Lake Chorus", "CH-1" },
        { "tsl://corona", "Halo Chorus", "Tri-Chorus" },
        { "tsl://smallclone", "Eddy Chorus", "Small Clone" },
        { "tsl://plate224", "Steel Plate", "Plate 224" },
        { "tsl://hall480", "Great Hall", "Hall 480L" },
        { "tsl://springtank", "Coil Spring", "Spring Tank" },
        { "tsl://fx45", "Bucket Reverb", "FX45 BBD" },
        { "tsl://rv3", "Twin Space", "RV-3" },
        { "tsl://holygrail", "Chapel Reverb", "Holy Grail" },
        { "tsl://mistress", "Aurora Flanger", "Mistress" },
        { "tsl://adaflanger", "Comet Flanger", "A/DA" },
        { "tsl://jet117", "Jetstream Flanger", "117" },
    };
} // namespace

CatalogueEntry makeCatalogueEntry (const char* name, const char* label)
{
    CatalogueEntry entry;
    // Decoded explicitly as UTF-8, since JUCE's plain const char* constructor expects ASCII. Set
    // before displayName, which is built from it: "Ember Distortion" and "DS-1" give "Ember
    // Distortion (DS-1)".
    entry.name = juce::String::fromUTF8 (name);
    entry.displayName = entry.name + " (" + juce::String::fromUTF8 (label) + ")";
    return entry;
}

CatalogueEntry lookupCatalogue (const juce::String& uri, const juce::String& fallback)
{
    for (const auto& row : catalogueRows)
        if (uri == row.uri)
            return makeCatalogueEntry (row.name, row.label);

    // With no row there is no label, so displayName gets no parentheses here.
    return { fallback, fallback };
}
} // namespace tsl
