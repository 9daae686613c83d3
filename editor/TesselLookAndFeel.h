#pragma once

#include "editor/EditorRecords.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace tsl::ui
{
// Every caption, value and menu uses the platform's monospaced face.
juce::Font monospacedFont (float height, int styleFlags);

// The face of the family label and the title: "Segoe UI" where it is installed, otherwise the
// default sans-serif face, so the text never silently vanishes on a system without it.
juce::Font displayFont (float height, int styleFlags);

// Pedal-styled buttons, combo boxes, menus and rotary knobs in the colours of the editor's theme.
class TesselLookAndFeel : public juce::LookAndFeel_V4
{
public:
    explicit TesselLookAndFeel (const EditorTheme& editorTheme);

    void drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    juce::Font getTextButtonFont (juce::TextButton& button, int buttonHeight) override;
    juce::Font getComboBoxFont (juce::ComboBox& box) override;
    juce::Font getPopupMenuFont() override;
    void drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPosProportional,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider) override;

private:
    EditorTheme theme;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TesselLookAndFeel)
};
} // namespace tsl::ui
