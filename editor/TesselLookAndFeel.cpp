/*
 * Supplies the fonts and the drawing of buttons, menus and rotary knobs in a theme's colours. The
 * constructor copies the theme and registers fixed colours with JUCE, whose stock drawing code
 * uses them for combo boxes and menus. JUCE calls the overrides whenever a control needs painting,
 * and they read the stored theme directly. The two font functions stand apart from the class so
 * that the editor's own painting can share them.
 */
#include "editor/TesselLookAndFeel.h"

namespace tsl::ui
{
juce::Font monospacedFont (float height, int styleFlags)
{
    return juce::Font (juce::Font::getDefaultMonospacedFontName(), height, styleFlags);
}

// The editor's paint() asks for this font twice per repaint, many times a second, so the listing
// of installed faces runs on the first call alone and only the chosen name is kept.
juce::Font displayFont (float height, int styleFlags)
{
    // Asked once: the installed faces do not change while a host runs.
    static const juce::String faceName = juce::Font::findAllTypefaceNames().contains ("Segoe UI")
                                             ? juce::String ("Segoe UI")
                                             : juce::Font::getDefaultSansSerifFontName();
    return juce::Font (faceName, height, styleFlags);
}

// Entries that use c[2] as a background are paired with near-black text, so the accent has to be
// light enough for captions to stay readable.
TesselLookAndFeel::TesselLookAndFeel (const EditorTheme& editorTheme) : theme (editorTheme)
{
    const auto& c = theme.colours;
    setColour (juce::ComboBox::backgroundColourId, juce::Colour (0xff17171a));
    setColour (juce::ComboBox::textColourId, juce::Colour (0xfff2f0ea));
    setColour (juce::ComboBox::outlineColourId, c[2].withAlpha (0.55f));
    setColour (juce::ComboBox::arrowColourId, c[2]);
    setColour (juce::PopupMenu::backgroundColourId, juce::Colour (0xff18181b));
    setColour (juce::PopupMenu::textColourId, juce::Colour (0xfff2f0ea));
    setColour (juce::PopupMenu::highlightedBackgroundColourId, c[2]);
    setColour (juce::PopupMenu::highlightedTextColourId, juce::Colour (0xff111111));
    setColour (juce::TextButton::buttonColourId, juce::Colour (0xff1c1c20));
    setColour (juce::TextButton::buttonOnColourId, c[2]);
    setColour (juce::TextButton::textColourOffId, juce::Colour (0xffe8e6df));
    setColour (juce::TextButton::textColourOnId, juce::Colour (0xff111111));
}

// JUCE passes in the on or off colour already chosen from the toggle state. Pressed takes
// precedence over hovered. The 1 px inset leaves room for the outline, which is stroked half
// outside the rectangle and would otherwise be clipped at the button's edge.
void TesselLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                                              bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    const auto local = button.getLocalBounds().toFloat();
    const juce::Rectangle<float> area (local.getX() + 1.0f, local.getY() + 1.0f,
                                       juce::jmax (0.0f, local.getWidth() - 2.0f),
                                       juce::jmax (0.0f, local.getHeight() - 2.0f));

    auto fill = backgroundColour;
    if (shouldDrawButtonAsDown)
        fill = fill.darker (0.18f);
    else if (shouldDrawButtonAsHighlighted)
        fill = fill.brighter (0.1f);

    g.setColour (fill);
    g.fillRoundedRectangle (area, 5.0f);

    g.setColour (button.getToggleState() ? theme.colours[0].brighter (0.25f) : theme.colours[1].withAlpha (0.25f));
    g.drawRoundedRectangle (area, 5.0f, 1.1f);
}

// The font follows the button height within limits: 26 px gives 12.48, while the 34 px footswitch
// would give 16.3 and is held at 12.5.
juce::Font TesselLookAndFeel::getTextButtonFont (juce::TextButton&, int buttonHeight)
{
    return monospacedFont (juce::jlimit (10.0f, 12.5f, static_cast<float> (buttonHeight) * 0.48f), juce::Font::bold);
}

juce::Font TesselLookAndFeel::getComboBoxFont (juce::ComboBox&)
{
    return monospacedFont (11.5f, juce::Font::bold);
}

juce::Font TesselLookAndFeel::getPopupMenuFont()
{
    return monospacedFont (12.0f, juce::Font::plain);
}

void TesselLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                          float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider)
{
    const auto& c = theme.colours;
    // The 8 px taken off leave a 4 px margin around the dial for the arc, which runs at r + 2.5. A
    // 34 by 28 trim gets a diameter of 20.
    const float diameter = static_cast<float> (juce::jmin (width, height)) - 8.0f;
    const float r = diameter * 0.5f;
    const float cx = static_cast<float> (x) + static_cast<float> (width) * 0.5f;
    const float cy = static_cast<float> (y) + static_cast<float> (height) * 0.5f;
    const float angle = rotaryStartAngle + sliderPos * (rotaryEndAngle - rotaryStartAngle);
    const bool mini = static_cast<bool> (slider.getProperties().getWithDefault ("mini", false));

    // Both arcs begin at the start angle and differ in where they end. JUCE measures these angles
    // clockwise from twelve o'clock, the same sense as the pointer's rotation below.
    const auto strokeArc = [&] (float toAngle, juce::Colour colour, float thickness)
    {
        juce::Path arc;
        arc.addCentredArc (cx, cy, r + 2.5f, r + 2.5f, 0.0f, rotaryStartAngle, toAngle, true);
        g.setColour (colour);
        g.strokePath (arc, juce::PathStrokeType (thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    };
    // The faint full-range track goes first, so that the accent arc up to the current value covers
    // it.
    strokeArc (rotaryEndAngle, c[3].withAlpha (0.18f), mini ? 2.0f : 3.0f);
    strokeArc (angle, c[2], mini ? 2.2f : 3.2f);

    g.setColour (juce::Colours::black.withAlpha (0.42f));
    g.fillEllipse (cx - r + 1.5f, cy - r + 3.0f, diameter, diameter);

    g.setGradientFill (juce::ColourGradient (c[5].brighter (0.28f), cx, cy - r, c[5].darker (0.45f), cx, cy + r, false));
    g.fillEllipse (cx - r, cy - r, diameter, diameter);

    const float r2 = r * 0.76f;
    g.setColour (c[5].brighter (0.12f));
    g.fillEllipse (cx - r2, cy - r2, 2.0f * r2, 2.0f * r2);

    g.setColour (juce::Colours::white.withAlpha (0.14f));
    g.drawEllipse (cx - r + 0.7f, cy - r + 0.7f, diameter - 1.4f, diameter - 1.4f, 1.0f);

    const float pointerWidth = mini ? 2.0f : 3.0f;
    juce::Path pointer;
    // The pointer is built upright around the origin, from 2 px inside the cap's edge towards the
    // centre: with r2 = 28.5 it runs from -26.5 to about -8. Rotation must come before
    // translation, or it would swing around the component's corner instead of the dial's centre.
    pointer.addRoundedRectangle (-pointerWidth * 0.5f, 2.0f - r2, pointerWidth, r2 * 0.65f, 1.2f);
    g.setColour (c[6]);
    g.fillPath (pointer, juce::AffineTransform::rotation (angle).translated (cx, cy));
}
} // namespace tsl::ui
