#pragma once

#include "editor/TesselLookAndFeel.h"
#include "framework/BuiltInModuleBase.h"

#include <memory>
#include <vector>

namespace tsl::ui
{
// The one pedal face of every model: header trims (and the oversampling selector of the drive
// models), the model's knobs and switches, the bypass footswitch and two level lamps, all on the
// category-coloured enclosure. Resizable; the layout and painting follow the window size.
class PedalEditorBase : public juce::AudioProcessorEditor, public juce::Timer
{
public:
    PedalEditorBase (BuiltInModuleBase& processor, const EditorTheme& theme, const std::vector<KnobSpec>& knobs,
                     const std::vector<SwitchSpec>& switches);
    ~PedalEditorBase() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    // Every 1/24 s: footswitch caption from the bypass state, lamp levels, repaint.
    void timerCallback() override;

    // The theme as shown: category palette, catalogue title and family prefix applied.
    const EditorTheme& getTheme() const noexcept { return theme; }

private:
    using SliderAttachment = juce::AudioProcessorValueTreeState::SliderAttachment;
    using ComboBoxAttachment = juce::AudioProcessorValueTreeState::ComboBoxAttachment;
    using ButtonAttachment = juce::AudioProcessorValueTreeState::ButtonAttachment;

    struct KnobSlot
    {
        juce::String label;
        juce::Slider slider;
        std::unique_ptr<SliderAttachment> attachment; // declared last: goes before the slider
    };

    struct SwitchSlot
    {
        juce::String label;
        bool isToggle = false;
        std::unique_ptr<juce::TextButton> button;
        std::unique_ptr<juce::ComboBox> box;
        std::unique_ptr<ButtonAttachment> buttonAttachment;
        std::unique_ptr<ComboBoxAttachment> boxAttachment;
    };

    void drawLevelLamp (juce::Graphics& g, float rowY, float x, float level, const juce::String& caption) const;
    static void drawScrew (juce::Graphics& g, float cx, float cy, float r);

    BuiltInModuleBase& processor;
    EditorTheme theme;
    TesselLookAndFeel lookAndFeel;
    juce::Slider inputTrim, mixTrim, outputTrim;
    juce::ComboBox oversamplingBox;
    juce::TextButton footswitch;
    std::unique_ptr<SliderAttachment> inputAttachment, mixAttachment, outputAttachment;
    std::unique_ptr<ComboBoxAttachment> oversamplingAttachment;
    std::unique_ptr<ButtonAttachment> bypassAttachment;
    std::vector<std::unique_ptr<KnobSlot>> knobs;
    std::vector<std::unique_ptr<SwitchSlot>> switches;
    float shownInputLevel = 0.0f;
    float shownOutputLevel = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PedalEditorBase)
};
} // namespace tsl::ui
