// Every built bundle, loaded and driven through JUCE's VST3 hosting the way a DAW does it.

#include "HostFixtures.h"
#include "RawFactory.h"

#include <pluginterfaces/vst/vsttypes.h>

#include <gtest/gtest.h>

#include <limits>

using tsl::test::BuiltDeliverable;
using namespace tsl::hosttest;

namespace
{
std::string hexOf (const unsigned char* bytes, size_t count)
{
    static const char* digits = "0123456789ABCDEF";
    std::string s;
    for (size_t i = 0; i < count; ++i)
    {
        s += digits[bytes[i] >> 4];
        s += digits[bytes[i] & 15];
    }
    return s;
}

std::string codeHex (const char* code) { return hexOf (reinterpret_cast<const unsigned char*> (code), 4); }

// The 16 bytes as Windows keeps a GUID in memory: first 32-bit field and both 16-bit fields
// little-endian, the last eight bytes as they are.
std::string windowsOrderHex (const std::array<unsigned char, 16>& canonical)
{
    const int order[] = { 3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15 };
    unsigned char bytes[16];
    for (int i = 0; i < 16; ++i)
        bytes[i] = canonical[static_cast<size_t> (order[i])];
    return hexOf (bytes, 16);
}

class BundleHost : public testing::TestWithParam<BuiltDeliverable>
{
};

juce::AudioProcessor::BusesLayout layoutOf (const juce::AudioChannelSet& in, const juce::AudioChannelSet& out)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (in);
    layout.outputBuses.add (out);
    return layout;
}
} // namespace

TEST_P (BundleHost, ScansAsOnePluginWithItsNameMakerAndVersion)
{
    const auto& d = GetParam();
    auto found = scanBundle (d);
    ASSERT_EQ (found.size(), 1);
    const auto& desc = *found[0];
    EXPECT_EQ (desc.name, juce::String (d.displayName));
    EXPECT_EQ (desc.manufacturerName, "Kestrune");
    EXPECT_EQ (desc.version, "0.6.0");
    EXPECT_TRUE (desc.category.contains ("Fx")) << desc.category;
    EXPECT_FALSE (desc.isInstrument);
}

TEST_P (BundleHost, FactoryCarriesTheSuiteIdentity)
{
    const auto& d = GetParam();
    const auto info = readFactory (sharedObjectFor (d).getFullPathName().toStdString());
    ASSERT_TRUE (info.loaded) << info.error;
    EXPECT_TRUE (info.hasModuleEntry);
    EXPECT_TRUE (info.hasModuleExit);
    EXPECT_EQ (info.vendor, "Kestrune");
    EXPECT_FALSE (info.url.empty());
    EXPECT_EQ (info.email, "");
    EXPECT_TRUE (info.unicode);

    ASSERT_EQ (info.classes.size(), 2u);
    const auto& component = info.classes[0];
    const auto& controller = info.classes[1];
    EXPECT_EQ (component.category, "Audio Module Class");
    EXPECT_EQ (controller.category, "Component Controller Class");

    for (const auto& c : info.classes)
    {
        EXPECT_EQ (c.name, d.displayName);
        EXPECT_EQ (c.vendor, "Kestrune");
        EXPECT_EQ (c.version, "0.6.0");
        EXPECT_EQ (c.sdkVersion, kVstVersionString); // the SDK actually compiled in
    }
    EXPECT_EQ (component.subCategories, "Fx");

    const std::string code = codeHex (d.pluginCode);
    EXPECT_EQ (hexOf (component.cid.data(), 16), "ABCDEF019182FAEB4B73746E" + code);
    EXPECT_EQ (hexOf (controller.cid.data(), 16), "ABCDEF011234ABCD4B73746E" + code);
    EXPECT_EQ (windowsOrderHex (component.cid), "01EFCDAB8291EBFA4B73746E" + code);
    EXPECT_EQ (windowsOrderHex (controller.cid), "01EFCDAB3412CDAB4B73746E" + code);
}

TEST_P (BundleHost, ExportsOnlyTheVst3EntryPoints)
{
    juce::ChildProcess nm;
    ASSERT_TRUE (nm.start (juce::StringArray { "nm", "-D", "--defined-only", sharedObjectFor (GetParam()).getFullPathName() }));
    const auto output = nm.readAllProcessOutput();
    juce::StringArray symbols;
    for (auto line : juce::StringArray::fromLines (output))
        if (line.trim().isNotEmpty())
            symbols.add (line.fromLastOccurrenceOf (" ", false, false));
    symbols.sort (false);
    EXPECT_EQ (symbols.joinIntoString (","), "GetPluginFactory,ModuleEntry,ModuleExit") << output;
}

TEST_P (BundleHost, OffersStereoAndMonoButNeverMixedLayouts)
{
    auto plugin = loadPlugin (GetParam());
    ASSERT_NE (plugin, nullptr);
    EXPECT_EQ (plugin->getMainBusNumInputChannels(), 2);
    EXPECT_EQ (plugin->getMainBusNumOutputChannels(), 2);

    const auto mono = juce::AudioChannelSet::mono();
    const auto stereo = juce::AudioChannelSet::stereo();
    EXPECT_TRUE (plugin->checkBusesLayoutSupported (layoutOf (mono, mono)));
    EXPECT_TRUE (plugin->checkBusesLayoutSupported (layoutOf (stereo, stereo)));
    EXPECT_FALSE (plugin->checkBusesLayoutSupported (layoutOf (mono, stereo)));
    EXPECT_FALSE (plugin->checkBusesLayoutSupported (layoutOf (stereo, mono)));

    // Mono in a host: only channel 0 carries audio, and it comes out finite.
    ASSERT_TRUE (plugin->setBusesLayout (layoutOf (mono, mono)));
    plugin->prepareToPlay (48000.0, 256);
    EXPECT_GE (runSine (*plugin, 1, 256, 40), 0.0f);
    plugin->releaseResources();
}

TEST_P (BundleHost, ListsModelParametersThenSharedOnesThenHostBypass)
{
    auto plugin = loadPlugin (GetParam());
    ASSERT_NE (plugin, nullptr);
    juce::StringArray names;
    for (auto* p : plugin->getParameters())
        names.add (p->getName (64));

    ASSERT_NE (plugin->getBypassParameter(), nullptr);
    EXPECT_EQ (plugin->getBypassParameter(), plugin->getParameters().getLast());

    const juce::StringArray shared = isDriveModel (*plugin)
        ? juce::StringArray { "Bypass", "Input Trim", "Output Trim", "Dry/Wet Mix", "Oversampling" }
        : juce::StringArray { "Bypass", "Input Trim", "Output Trim", "Mix" };
    ASSERT_GT (names.size(), shared.size() + 1) << "the model's own parameters come first";
    const int firstShared = names.size() - 1 - shared.size();
    for (int i = 0; i < shared.size(); ++i)
        EXPECT_EQ (names[firstShared + i], shared[i]) << names.joinIntoString (", ");

    for (int i = 0; i < firstShared; ++i)
        EXPECT_FALSE (shared.contains (names[i])) << names[i];

    // A single program is not published as a VST3 program list; any program a host does see
    // must have a name.
    for (int i = 0; i < plugin->getNumPrograms(); ++i)
        EXPECT_TRUE (plugin->getProgramName (i).isNotEmpty());
}

TEST_P (BundleHost, ReportsTheLatencyOfEachOversamplingChoice)
{
    auto plugin = loadPlugin (GetParam());
    ASSERT_NE (plugin, nullptr);
    plugin->prepareToPlay (48000.0, 256);

    auto* os = findParameter (*plugin, "Oversampling");
    if (os == nullptr)
    {
        EXPECT_EQ (plugin->getLatencySamples(), 0) << "time effects add no latency";
        return;
    }

    int latencies[3] {};
    for (int choice = 0; choice < 3; ++choice)
    {
        os->setValueNotifyingHost (static_cast<float> (choice) / 2.0f);
        runSine (*plugin, 2, 256, 2); // the change reaches the processor with the next block
        pumpMessages();
        latencies[choice] = plugin->getLatencySamples();

        // A fresh activation reports the same figure.
        plugin->releaseResources();
        plugin->prepareToPlay (48000.0, 256);
        EXPECT_EQ (plugin->getLatencySamples(), latencies[choice]);
    }
    EXPECT_GT (latencies[0], 0);
    EXPECT_LT (latencies[0], latencies[1]);
    EXPECT_LT (latencies[1], latencies[2]);
}

TEST_P (BundleHost, ProcessesAudioAndFollowsBlockAccurateParameterChanges)
{
    // Two instances run the same signal in step, so a model whose level moves by itself (a swept
    // comb with feedback) is compared with itself at the same moment.
    auto plugin = loadPlugin (GetParam());
    auto reference = loadPlugin (GetParam());
    ASSERT_NE (plugin, nullptr);
    ASSERT_NE (reference, nullptr);
    plugin->prepareToPlay (48000.0, 480);
    reference->prepareToPlay (48000.0, 480);

    runSine (*plugin, 2, 480, 40);
    runSine (*reference, 2, 480, 40);
    const float settled = runSine (*plugin, 2, 480, 20);
    runSine (*reference, 2, 480, 20);
    ASSERT_GT (settled, 1.0e-4f) << "audio at 48 kHz produces output";

    // The output trim is the last gain in both bases: -12 dB there must show up as -12 dB out.
    auto* trim = findParameter (*plugin, "Output Trim");
    ASSERT_NE (trim, nullptr);
    trim->setValueNotifyingHost (0.0f);
    runSine (*plugin, 2, 480, 40);
    runSine (*reference, 2, 480, 40);
    const float trimmed = runSine (*plugin, 2, 480, 20);
    const float untrimmed = runSine (*reference, 2, 480, 20);
    EXPECT_NEAR (20.0 * std::log10 (trimmed / untrimmed), -12.0, 1.0);
    plugin->releaseResources();
    reference->releaseResources();
}

TEST_P (BundleHost, RestoresItsStateIncludingHostBypass)
{
    const auto& d = GetParam();
    auto original = loadPlugin (d);
    ASSERT_NE (original, nullptr);

    auto& params = original->getParameters();
    params[0]->setValueNotifyingHost (0.73f);
    findParameter (*original, "Input Trim")->setValueNotifyingHost (0.25f);
    original->getBypassParameter()->setValueNotifyingHost (1.0f);
    original->prepareToPlay (48000.0, 256);
    runSine (*original, 2, 256, 2);
    pumpMessages();

    juce::MemoryBlock state;
    original->getStateInformation (state);
    ASSERT_GT (state.getSize(), 0u);

    auto restored = loadPlugin (d);
    ASSERT_NE (restored, nullptr);
    restored->setStateInformation (state.getData(), static_cast<int> (state.getSize()));
    pumpMessages();

    ASSERT_EQ (restored->getParameters().size(), params.size());
    // The host still shows the value it sent; the plug-in may have snapped it to the parameter's
    // step, so allow a fraction of a percent.
    for (int i = 0; i < params.size(); ++i)
        EXPECT_NEAR (restored->getParameters()[i]->getValue(), params[i]->getValue(), 5.0e-3)
            << params[i]->getName (64);
    EXPECT_GE (restored->getBypassParameter()->getValue(), 0.5f);
}

TEST_P (BundleHost, SurvivesEveryOrderOfStateTransitionsAndBlockSizes)
{
    auto plugin = loadPlugin (GetParam(), 44100.0, 1024);
    ASSERT_NE (plugin, nullptr);

    plugin->releaseResources(); // deactivate before any activation
    plugin->prepareToPlay (44100.0, 1024);
    plugin->prepareToPlay (96000.0, 64); // re-prepare without a release
    plugin->releaseResources();
    plugin->releaseResources();
    plugin->prepareToPlay (48000.0, 1024);

    juce::MidiBuffer midi;
    for (int size : { 1, 17, 1024, 333, 64, 1000 })
    {
        juce::AudioBuffer<float> buffer (2, size);
        buffer.clear(); // silence in
        plugin->processBlock (buffer, midi);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < size; ++i)
                ASSERT_TRUE (std::isfinite (buffer.getSample (c, i)));
    }

    // A parameter flush: the host sends a change with no audio at all.
    findParameter (*plugin, "Output Trim")->setValueNotifyingHost (0.75f);
    juce::AudioBuffer<float> empty (2, 0);
    plugin->processBlock (empty, midi);
    EXPECT_NEAR (findParameter (*plugin, "Output Trim")->getValue(), 0.75f, 1.0e-4f);

    EXPECT_GE (runSine (*plugin, 2, 1024, 10), 0.0f);
    plugin->releaseResources();
}

TEST_P (BundleHost, ComesBackAfterTheHostSendsParameterValuesThatAreNotFinite)
{
    // Through the VST3 parameter path of the built bundle: each parameter in turn is sent NaN,
    // +Inf and -Inf for two blocks each, then its old value again, with the mix at 100 percent.
    // Right after, the plug-in must not be silent: its level is held against a second instance
    // run in step that was sent nothing. Not equal to it: the old value comes back snapped to the
    // parameter's step, a hair from the unsnapped default, and a swept comb with feedback can
    // take that to a different level at a given moment. (Checked after each parameter: a later
    // change that re-prepares the model, such as the oversampling choice, would hide a silenced
    // one.)
    auto plugin = loadPlugin (GetParam());
    auto reference = loadPlugin (GetParam());
    ASSERT_NE (plugin, nullptr);
    ASSERT_NE (reference, nullptr);
    for (auto* instance : { plugin.get(), reference.get() })
    {
        auto* mix = findParameter (*instance, isDriveModel (*instance) ? "Dry/Wet Mix" : "Mix");
        ASSERT_NE (mix, nullptr);
        mix->setValueNotifyingHost (1.0f);
        instance->prepareToPlay (48000.0, 480);
        runSine (*instance, 2, 480, 80); // past the longest default delay
    }

    const float poisons[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                              -std::numeric_limits<float>::infinity() };
    juce::StringArray silenced;
    for (auto* parameter : plugin->getParameters())
    {
        if (parameter == plugin->getBypassParameter())
            continue;
        const float oldValue = parameter->getValue();
        for (float poison : poisons)
        {
            parameter->setValueNotifyingHost (poison);
            ASSERT_GE (runSine (*plugin, 2, 480, 2), 0.0f) << parameter->getName (64) << " = " << poison;
            runSine (*reference, 2, 480, 2);
        }
        parameter->setValueNotifyingHost (oldValue);

        runSine (*plugin, 2, 480, 5);
        runSine (*reference, 2, 480, 5);
        const float level = runSine (*plugin, 2, 480, 10);
        const float wanted = runSine (*reference, 2, 480, 10);
        ASSERT_GT (wanted, 1.0e-4f);
        if (! (level > 0.1f * wanted))
            silenced.add (parameter->getName (64));
    }
    EXPECT_TRUE (silenced.isEmpty()) << "silent after non-finite values of " << silenced.joinIntoString (", ");
    plugin->releaseResources();
    reference->releaseResources();
}

INSTANTIATE_TEST_SUITE_P (Built, BundleHost, testing::ValuesIn (tsl::test::builtDeliverables), deliverableTestName);

TEST (BundleHostProcess, EveryBundleRunsSideBySideInOneProcess)
{
    // A session that uses the whole suite: every built bundle loaded into one process at once,
    // each prepared and fed audio in turn, block after block, as a host's graph would.
    std::vector<std::unique_ptr<juce::AudioPluginInstance>> plugins;
    for (const auto& d : tsl::test::builtDeliverables)
    {
        plugins.push_back (loadPlugin (d));
        ASSERT_NE (plugins.back(), nullptr) << d.displayName;
        plugins.back()->prepareToPlay (48000.0, 256);
    }
    for (size_t i = 0; i < plugins.size(); ++i)
        for (size_t j = i + 1; j < plugins.size(); ++j)
            EXPECT_NE (plugins[i]->getName(), plugins[j]->getName());

    for (int round = 0; round < 8; ++round)
        for (auto& plugin : plugins)
            ASSERT_GE (runSine (*plugin, 2, 256, 1), 0.0f) << plugin->getName();
    for (auto& plugin : plugins)
    {
        EXPECT_GT (runSine (*plugin, 2, 256, 8), 1.0e-4f) << plugin->getName();
        plugin->releaseResources();
    }
}
