/*
 * Pins down how a model URI becomes a running processor, a catalogue name and a plugin
 * description, and what happens to a URI nobody knows. The list from getModelUris is the common
 * reference: the parameter table must cover it, the catalogue must name each entry, and the
 * registry must follow its order. Unknown URIs give a null processor from the factory and from
 * createModuleInstance, but the caller's fallback text from the catalogue. The tests share no
 * fixture, so each builds the processors and descriptions it needs.
 */
#include "framework/Catalogue.h"
#include "framework/ModuleFactory.h"
#include "framework/ModuleRegistry.h"
#include "BuiltDeliverables.h"
#include "support/SignalTools.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace tsl;

TEST (Factory, EveryBuiltDeliverableGetsAProcessorNamedForItsModel)
{
    for (const auto& d : test::builtDeliverables)
    {
        // The URI makes a round trip: the string used to create the module must come back from
        // getModuleUri unchanged.
        auto module = createModule (d.modelUri);
        ASSERT_NE (module, nullptr) << d.displayName << " would hand the host a null processor";
        EXPECT_EQ (module->getModuleUri(), juce::String (d.modelUri));
        EXPECT_TRUE (module->getName().startsWith ("Tessel ")) << module->getName();
    }
}

TEST (Factory, MatchesUrisExactly)
{
    // Near misses in letter case, surrounding spaces, number and slashes must all give null, so
    // the factory may neither trim nor fold case before it compares.
    for (const char* uri : { "", "TSL://808", "tsl://808 ", " tsl://808", "tsl://809", "tsl:/808" })
        EXPECT_EQ (createModule (uri), nullptr) << "'" << uri << "'";
}

TEST (Factory, EachCallGivesAnIndependentProcessor)
{
    auto a = createModule ("tsl://808");
    auto b = createModule ("tsl://808");
    ASSERT_NE (a, nullptr);
    ASSERT_NE (b, nullptr);
    // Both instances are alive here, so equal addresses could only mean a shared object. Separate
    // parameter states keep a knob on one instance from moving the other.
    EXPECT_NE (a.get(), b.get());
    EXPECT_NE (&a->getParameterState(), &b->getParameterState());
}

// Saved projects find their values by parameter ID, so a renamed, dropped or reordered ID loses
// a user's settings; the default oversampling sets a fresh instance's latency and cost. One row
// per model: the model's own IDs in order (the shared ones follow), and its default
// oversampling index (-1: a time effect, which has no oversampling control).
TEST (Factory, EachModelKeepsItsParameterIdsAndDefaultOversampling)
{
    struct Row
    {
        const char* uri;
        // Joined by commas without spaces, because the row is compared as one string; swapping two
        // IDs fails just as a missing one does.
        const char* ownIds;
        int defaultOversampling;
    };
    const std::vector<Row> rows = {
        { "tsl://808", "drive,tone,level,era,clip_mod", 1 },
        { "tsl://sd1", "drive,tone,level,voicing,clip_sym", 1 },
        { "tsl://ocd", "volume,drive,tone,version,hplp,voltage", 1 },
        { "tsl://centaur", "gain,treble,output,diodes,bypass_type", 1 },
        { "tsl://ds1", "tone,level,dist,era,comp12", 1 },
        { "tsl://rat", "dist,filter,volume,diodes,opamp,velno", 1 },
        { "tsl://mt2", "dist,level,low,high,mid,mid_freq,mode,routing", 2 },
        { "tsl://bigmuff", "volume,tone,sustain,voicing,tone_bypass", 1 },
        { "tsl://rangemaster", "boost,hfe_temp,in_cap", 1 },
        { "tsl://fuzzface", "volume,fuzz,guitar_vol,q2_bias,transistor,pickup_sim", 1 },
        { "tsl://octavia", "boost,octave_mix,volume,voicing", 2 },
        { "tsl://memoryman", "delay_ms,feedback,level,mod_depth,mod_rate,chip,mod_type,kill_dry", -1 },
        { "tsl://dm2", "rate,intensity,echo,gen,kill_dry", -1 },
        { "tsl://dd2", "time,feedback,lpf_hz,voice,phase_inv", -1 },
        { "tsl://ce2", "rate,depth,emph,chip,stereo", -1 },
        { "tsl://re201", "rate,intensity,echo_vol,bass,treble,spring,mode,pre_mode,kill_dry", -1 },
        { "tsl://ep3", "time,sustains,preamp,rev,pre_only", -1 },
        { "tsl://elcapistan", "time,repeats,age,wow_flut,bias,low_end,tape_mode,crinkle,sos", -1 },
        { "tsl://dimensiond", "width,wet_hpf,warmth,dim_mode,mono_in", -1 },
        { "tsl://ce1", "pre_level,chorus_int,vib_rate,vib_depth,mode,low_z", -1 },
        { "tsl://ch1", "e_level,wet_eq,rate,depth,rev,kill_dry", -1 },
        { "tsl://corona", "speed,depth,tone,bass_xov,mode,kill_dry", -1 },
        { "tsl://smallclone", "rate,tone,wet_lvl,depth_hi,circuit", -1 },
        { "tsl://plate224", "decay,predelay,size,damping,mod,bw,routing,kill_dry", -1 },
        { "tsl://hall480", "decay,predelay,size,er_level,damping,mod,bw,kill_dry", -1 },
        { "tsl://springtank", "dwell,decay,tone,mode,kill_dry", -1 },
        { "tsl://fx45", "size,decay,color,voice,kill_dry", -1 },
        { "tsl://rv3", "del_ms,del_fb,rev_decay,tone,balance,mode,kill_dry", -1 },
        { "tsl://holygrail", "reverb,flerb_rate,flerb_depth,tone,mode,kill_dry", -1 },
        { "tsl://mistress", "rate,range,color,level,chip,matrix", -1 },
        { "tsl://adaflanger", "manual,width,rate,enhance,threshold,harmonics,chip", -1 },
        { "tsl://jet117", "manual,width,speed,regen,chip,qor", -1 },
    };

    // Every model the factory makes has its row.
    juce::StringArray covered;
    for (const auto& row : rows)
        covered.add (row.uri);
    // This catches a factory model without a row. The opposite case, a row whose URI the factory
    // can't make, fails at the null check in the next loop.
    for (const auto& uri : getModelUris())
        EXPECT_TRUE (covered.contains (uri)) << uri << " has no row";

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.uri);
        auto module = createModule (row.uri);
        ASSERT_NE (module, nullptr);
        // Index 0 would still count as having the control; only a negative value means there is
        // none.
        const bool drive = row.defaultOversampling >= 0;
        const std::string shared = drive ? "bypass,in_gain,out_gain,mix,os_mode" : "bypass,in_gain,out_gain,mix";
        EXPECT_EQ (test::parameterIds (*module), std::string (row.ownIds) + "," + shared);
        EXPECT_EQ (module->hasOversamplingControl(), drive);

        if (drive)
        {
            // The cast gives null both when the parameter is absent and when it isn't a choice,
            // and the assertion stops the test before the pointer is used.
            auto* os = dynamic_cast<juce::AudioParameterChoice*> (module->getParameterState().getParameter ("os_mode"));
            ASSERT_NE (os, nullptr);
            EXPECT_EQ (os->getIndex(), row.defaultOversampling);
            // The line above reads the current value, this one the default a host resets to. JUCE
            // stores defaults normalised to 0..1, so it is converted back to an index first. The
            // cast to the base class is needed because the choice parameter's own override is
            // private.
            EXPECT_EQ (os->convertFrom0to1 (static_cast<juce::AudioProcessorParameter*> (os)->getDefaultValue()), static_cast<float> (row.defaultOversampling));
        }
    }
}

TEST (Catalogue, LooksUpExactUrisAndFallsBackOtherwise)
{
    const auto jet = lookupCatalogue ("tsl://jet117", "fallback");
    EXPECT_NE (jet.name, "fallback");
    // The display name is the plain name with the model in brackets, whereas the fallback below is
    // used for both names with nothing added.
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
        // With an empty fallback, a URI missing from the catalogue shows up as an empty name
        // instead of passing unnoticed.
        const auto entry = lookupCatalogue (uri, {});
        EXPECT_TRUE (entry.name.isNotEmpty()) << uri;
        EXPECT_FALSE (names.contains (entry.name)) << uri;
        names.add (entry.name);
    }
    // Names are added even after a failed duplicate check, so this counts the URIs; adding or
    // removing a model means changing the number.
    EXPECT_EQ (names.size(), 32);
}

TEST (Catalogue, KeepsNonAsciiText)
{
    // The literal is split after \x9c because a hex escape takes as many hex digits as follow, and
    // the b and e of "ber" would be read as part of it.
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

    // Starting at -1 lets position 0 pass, while an unknown URI, for which indexOf returns -1,
    // fails. The strict comparison also rejects a repeated entry.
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
        // The ID depends on the URI text alone, so it stays the same between runs and when the
        // list is reordered.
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
    // Either mark is enough: the format name alone passed above with no identifier, and here the
    // URI prefix passes under another format. The prefix is case-sensitive.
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
    // A sample rate of 0 and a block of 16 must still give a working instance. The format name is
    // left unset, so the identifier alone selects the model.
    auto module = createModuleInstance (d, 0.0, 16);
    ASSERT_NE (module, nullptr);
    // Prepared for at least 64 samples, so a 64-sample block is processed: the model's gain
    // shows in the output and its meter (an unprepared instance passes audio untouched and
    // leaves the meter at 0).
    juce::AudioBuffer<float> buffer (2, 64);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 64; ++i)
            buffer.setSample (c, i, 0.1f * std::sin (2.0f * juce::MathConstants<float>::pi * 1000.0f * i / 44100.0f));
    // Taken before processBlock, which overwrites the buffer in place.
    const float inputPeak = buffer.getMagnitude (0, 0, 64);
    juce::MidiBuffer midi;
    module->processBlock (buffer, midi);
    // Exact equality: the input meter must show this block's peak without smoothing.
    EXPECT_EQ (module->getInputLevel(), inputPeak);
    EXPECT_GT (module->getOutputLevel(), 0.0f);
    EXPECT_NE (buffer.getMagnitude (0, 0, 64), inputPeak);
    d.fileOrIdentifier = "tsl://nothing";
    EXPECT_EQ (createModuleInstance (d, 48000.0, 256), nullptr);
}
