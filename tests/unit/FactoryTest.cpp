#include "framework/Catalogue.h"
#include "framework/ModuleFactory.h"
#include "framework/ModuleRegistry.h"
#include "BuiltDeliverables.h"

#include <gtest/gtest.h>

using namespace tsl;

TEST (Factory, EveryBuiltDeliverableGetsAProcessorNamedForItsModel)
{
    for (const auto& d : test::builtDeliverables)
    {
        auto module = createModule (d.modelUri);
        ASSERT_NE (module, nullptr) << d.displayName << " would hand the host a null processor";
        EXPECT_EQ (module->getModuleUri(), juce::String (d.modelUri));
        EXPECT_TRUE (module->getName().startsWith ("Tessel ")) << module->getName();
    }
}

TEST (Factory, MatchesUrisExactly)
{
    for (const char* uri : { "", "TSL://808", "tsl://808 ", " tsl://808", "tsl://809", "tsl:/808" })
        EXPECT_EQ (createModule (uri), nullptr) << "'" << uri << "'";
}

TEST (Factory, EachCallGivesAnIndependentProcessor)
{
    auto a = createModule ("tsl://808");
    auto b = createModule ("tsl://808");
    ASSERT_NE (a, nullptr);
    ASSERT_NE (b, nullptr);
    EXPECT_NE (a.get(), b.get());
    EXPECT_NE (&a->getParameterState(), &b->getParameterState());
}

TEST (Catalogue, LooksUpExactUrisAndFallsBackOtherwise)
{
    const auto jet = lookupCatalogue ("tsl://jet117", "fallback");
    EXPECT_NE (jet.name, "fallback");
    EXPECT_EQ (jet.displayName, jet.name + " (117)");

    for (const char* uri : { "", "TSL://JET117", "tsl://Jet117" })
    {
        const auto entry = lookupCatalogue (uri, "Fallback Name");
        EXPECT_EQ (entry.name, "Fallback Name");
        EXPECT_EQ (entry.displayName, "Fallback Name");
    }

    // Every URI has its own, distinct catalogue name.
    juce::StringArray names;
    for (const auto& uri : getModelUris())
    {
        const auto entry = lookupCatalogue (uri, {});
        EXPECT_TRUE (entry.name.isNotEmpty()) << uri;
        EXPECT_FALSE (names.contains (entry.name)) << uri;
        names.add (entry.name);
    }
    EXPECT_EQ (names.size(), 32);
}

TEST (Catalogue, KeepsNonAsciiText)
{
    const auto entry = makeCatalogueEntry ("Ch\xc3\xa2teau", "\xc3\x9c" "ber");
    EXPECT_EQ (entry.name, juce::String::fromUTF8 ("Ch\xc3\xa2teau"));
    EXPECT_EQ (entry.displayName, juce::String::fromUTF8 ("Ch\xc3\xa2teau (\xc3\x9c" "ber)"));
}

TEST (Registry, DescribesEveryKnownModuleInFactoryOrder)
{
    const auto& list = getModuleDescriptions();
    ASSERT_FALSE (list.empty());
    EXPECT_EQ (&list, &getModuleDescriptions()); // built once
    EXPECT_EQ (list.front().fileOrIdentifier, "tsl://808");
    EXPECT_EQ (list.front().category, "Overdrive");

    int previous = -1;
    for (const auto& d : list)
    {
        const int position = getModelUris().indexOf (d.fileOrIdentifier);
        EXPECT_GT (position, previous);
        previous = position;
        EXPECT_EQ (d.pluginFormatName, "TesselInternal");
        EXPECT_EQ (d.version, "1.0.0");
        EXPECT_EQ (d.numInputChannels, 2);
        EXPECT_EQ (d.numOutputChannels, 2);
        EXPECT_FALSE (d.isInstrument);
        EXPECT_EQ (d.name, lookupCatalogue (d.fileOrIdentifier, {}).displayName);
        EXPECT_EQ (d.descriptiveName, d.name);
        EXPECT_EQ (d.uniqueId, d.fileOrIdentifier.hashCode());
        EXPECT_EQ (d.manufacturerName, juce::String::fromUTF8 ("Kestrune \xe2\x80\x94 Tessel Garden"));
    }
}

TEST (Registry, HashIsTheJavaStyleStringHash)
{
    int32_t h = 0;
    for (const char* p = "tsl://808"; *p != 0; ++p)
        h = static_cast<int32_t> (static_cast<uint32_t> (h) * 31u + static_cast<uint32_t> (*p));
    EXPECT_EQ (juce::String ("tsl://808").hashCode(), h);
}

TEST (Registry, RecognisesBuiltInDescriptions)
{
    juce::PluginDescription d;
    d.pluginFormatName = "TesselInternal";
    EXPECT_TRUE (isBuiltInModule (d));
    d.pluginFormatName = "VST3";
    d.fileOrIdentifier = "tsl://rat";
    EXPECT_TRUE (isBuiltInModule (d));
    d.fileOrIdentifier = "Tsl://rat";
    EXPECT_FALSE (isBuiltInModule (d));
}

TEST (Registry, CreatesPreparedInstancesWithSaneDefaults)
{
    juce::PluginDescription d;
    d.fileOrIdentifier = "tsl://808";
    auto module = createModuleInstance (d, 0.0, 16);
    ASSERT_NE (module, nullptr);
    juce::AudioBuffer<float> buffer (2, 64);
    buffer.clear();
    juce::MidiBuffer midi;
    module->processBlock (buffer, midi); // prepared for at least 64 samples: processed, not skipped
    EXPECT_EQ (module->getOutputLevel(), 0.0f);
    d.fileOrIdentifier = "tsl://nothing";
    EXPECT_EQ (createModuleInstance (d, 48000.0, 256), nullptr);
}
