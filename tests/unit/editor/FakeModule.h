/*
 * Stands in for a real pedal module in tests that need only its description, parameters and meter
 * levels. The constructor fixes the category, URI and oversampling flag and builds the parameter
 * tree; a test may then change the public spec and levels. createEditor hands a copy of the spec
 * to the pedal editor factory, so changes to the spec must come before that call. The audio,
 * program and state methods do nothing or return fixed values.
 */
#pragma once

// A module whose category, URI, oversampling flag and meter levels a test sets directly, with a
// parameter tree holding the shared parameters and a few knobs, choices and a toggle. It lets
// the editor tests build faces that no model has (six knobs, an unknown category, ...).

#include "editor/PedalEditorFactory.h"
#include "framework/BuiltInModuleBase.h"

namespace tsl::test
{
class FakeModule : public BuiltInModuleBase
{
public:
    // Members are initialised in the order of their declaration, so the parameter tree comes last,
    // when the base class it attaches to is complete. The nullptr means that there is no undo
    // manager.
    explicit FakeModule (juce::String categoryName = "Overdrive", juce::String uri = "tsl://fake", bool oversampling = true)
        : category (std::move (categoryName)), moduleUri (std::move (uri)), oversamplingControl (oversampling),
          parameters (*this, nullptr, "TesselState", createLayout())
    {
    }

    // Static, because it runs while the object is still being constructed. The ids here are the
    // ones that face() and the default spec refer to, so renaming one means changing both places.
    static juce::AudioProcessorValueTreeState::ParameterLayout createLayout()
    {
        juce::AudioProcessorValueTreeState::ParameterLayout layout;
        for (int i = 1; i <= 6; ++i)
            layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "k" + juce::String (i), 1 },
                                                                     "Knob " + juce::String (i),
                                                                     juce::NormalisableRange<float> (0.0f, 10.0f, 0.05f), 5.0f));
        // The last argument is the index of the default: c1 starts on "Alpha", c2 on "Right" and
        // os_mode on "4x".
        layout.add (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { "c1", 1 }, "Choice One",
                                                                  juce::StringArray { "Alpha", "Beta", "Gamma" }, 0));
        layout.add (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { "c2", 1 }, "Choice Two",
                                                                  juce::StringArray { "Left", "Right" }, 1));
        layout.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { "t1", 1 }, "Toggle", false));
        layout.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { "bypass", 1 }, "Bypass", false));
        // Both trims start at 0, the middle of their range, while the mix starts at 100, its upper
        // end.
        const juce::NormalisableRange<float> trimRange (-12.0f, 12.0f, 0.1f);
        layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "in_gain", 1 }, "Input Trim", trimRange, 0.0f));
        layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "out_gain", 1 }, "Output Trim", trimRange, 0.0f));
        layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "mix", 1 }, "Dry/Wet Mix",
                                                                 juce::NormalisableRange<float> (0.0f, 100.0f, 0.5f), 100.0f));
        layout.add (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { "os_mode", 1 }, "Oversampling",
                                                                  juce::StringArray { "2x", "4x", "8x" }, 1));
        return layout;
    }

    // A face with n knobs (k1..kn) and the given switches.
    static EditorSpec face (int numKnobs, std::vector<SwitchSpec> switches = {})
    {
        // The layout has only k1 to k6, so more than six knobs would name parameters that do not
        // exist. Zero gives a face without knobs.
        EditorSpec spec;
        spec.theme.title = "fake pedal";
        spec.theme.subtitle = "TEST CIRCUIT";
        spec.theme.circuitLabel = "CIRCUIT 2001";
        spec.theme.colours.fill (juce::Colours::magenta); // must never reach the screen
        // Counts from 1 to match the parameter ids: face (2) gives k1 "KNOB 1" and k2 "KNOB 2".
        for (int i = 1; i <= numKnobs; ++i)
            spec.knobs.push_back ({ "k" + juce::String (i), "KNOB " + juce::String (i), " Hz" });
        spec.switches = std::move (switches);
        return spec;
    }

    // The default face has three knobs and one switch of each kind: the flag is false for the
    // choice c1 and true for the bool t1.
    EditorSpec spec = face (3, { { "c1", "FIRST", false }, { "t1", "TOGGLE", true } });
    // Only a test sets these, as processBlock never writes them. The getters read them at each
    // call, so a new value also reaches an editor that is already open.
    float inputLevel = 0.0f, outputLevel = 0.0f;

    // BuiltInModuleBase
    juce::AudioProcessorValueTreeState& getParameterState() override { return parameters; }
    // Returns a copy, so a caller can alter its description without touching the member.
    EditorSpec describeEditor() const override { return spec; }
    juce::String getCategory() const override { return category; }
    juce::String getModuleUri() const override { return moduleUri; }
    bool hasOversamplingControl() const override { return oversamplingControl; }
    float getInputLevel() const override { return inputLevel; }
    float getOutputLevel() const override { return outputLevel; }

    // juce::AudioProcessor
    juce::AudioProcessorEditor* createEditor() override { return ui::createPedalEditor (*this, describeEditor()); }
    bool hasEditor() const override { return true; }
    const juce::String getName() const override { return "Fake"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    // Leaves the buffer as it came, so audio passes through unchanged.
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    // Nothing is written or read back, so saving and restoring state leaves the parameters at
    // their current values.
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}
    void fillInPluginDescription (juce::PluginDescription&) const override {}

private:
    juce::String category, moduleUri;
    bool oversamplingControl;
    // Declared last and so destroyed first, while the processor it refers to still exists.
    juce::AudioProcessorValueTreeState parameters;
};
} // namespace tsl::test
