/*
 * Turns a fixed list of model URIs into plug-in descriptions, and a description back into a
 * prepared module. Each listed module is built briefly so that it can describe itself, and the
 * collected result is cached for later callers. The URI in fileOrIdentifier is the key that
 * creation looks up.
 */
#include "framework/ModuleRegistry.h"

#include "framework/ModuleFactory.h"

namespace tsl
{
const juce::StringArray& getModelUris()
{
    static const juce::StringArray uris {
        "tsl://808", "tsl://sd1", "tsl://ocd", "tsl://centaur", "tsl://ds1", "tsl://rat",
        "tsl://mt2", "tsl://bigmuff", "tsl://rangemaster", "tsl://fuzzface", "tsl://octavia",
        "tsl://re201", "tsl://ep3", "tsl://elcapistan", "tsl://memoryman", "tsl://dm2", "tsl://dd2",
        "tsl://dimensiond", "tsl://ce1", "tsl://ce2", "tsl://ch1", "tsl://corona", "tsl://smallclone",
        "tsl://plate224", "tsl://hall480", "tsl://springtank", "tsl://fx45", "tsl://rv3", "tsl://holygrail",
        "tsl://mistress", "tsl://adaflanger", "tsl://jet117"
    };
    return uris;
}

std::vector<juce::PluginDescription> buildModuleDescriptions()
{
    std::vector<juce::PluginDescription> list;
    list.reserve (32);

    for (const auto& uri : getModelUris())
    {
        // A URI for which the factory returns null is skipped, so positions in the result need not
        // match positions in the URI list.
        if (auto module = createModule (uri))
        {
            juce::PluginDescription description;
            module->fillInPluginDescription (description);
            list.push_back (description);
        }
    }

    return list;
}

const std::vector<juce::PluginDescription>& getModuleDescriptions()
{
    // The first call pays for building the modules; later calls return a reference to the same
    // vector.
    static const std::vector<juce::PluginDescription> descriptions = buildModuleDescriptions();
    return descriptions;
}

bool isBuiltInModule (const juce::PluginDescription& description)
{
    return description.pluginFormatName == "TesselInternal" || description.fileOrIdentifier.startsWith ("tsl://");
}

std::unique_ptr<BuiltInModuleBase> createModuleInstance (const juce::PluginDescription& description,
                                                         double sampleRate, int blockSize)
{
    auto module = createModule (description.fileOrIdentifier);
    // A null module goes back to the caller unprepared. A NaN rate fails the comparison and gives
    // 44100.
    if (module != nullptr)
        module->prepareToPlay (sampleRate > 0.0 ? sampleRate : 44100.0, juce::jmax (64, blockSize));

    return module;
}
} // namespace tsl
