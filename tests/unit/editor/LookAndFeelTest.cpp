#include "editor/TesselLookAndFeel.h"

#include <gtest/gtest.h>

using namespace tsl;
using namespace tsl::ui;

namespace
{
// A theme whose roles are easy to tell apart on a black canvas: accent pure red, pointer pure
// blue, everything that is not measured black.
EditorTheme measuringTheme()
{
    EditorTheme theme;
    theme.colours = { juce::Colour (0xff808080), juce::Colour (0xff404040), juce::Colour (0xffff0000), juce::Colours::black,
                      juce::Colours::black,      juce::Colours::black,      juce::Colour (0xff0000ff) };
    return theme;
}

// Stroke coverage across a line of pixels, in pixels: how much of the pure red (or blue) there
// is beyond the grey of the knob body, which has equal channels.
double coverage (const juce::Image& image, bool horizontal, int fixed, int from, int to, bool blue)
{
    double sum = 0.0;
    for (int i = from; i < to; ++i)
    {
        const auto p = horizontal ? image.getPixelAt (i, fixed) : image.getPixelAt (fixed, i);
        sum += ((blue ? p.getBlue() : p.getRed()) - p.getGreen()) / 255.0;
    }
    return sum;
}
} // namespace

TEST (LookAndFeel, RotaryKnobsDrawThickArcsAndMiniKnobsThinOnes)
{
    for (const bool mini : { false, true })
    {
        SCOPED_TRACE (mini ? "mini" : "normal");
        TesselLookAndFeel lnf (measuringTheme());
        juce::Slider slider;
        if (mini)
            slider.getProperties().set ("mini", true);

        juce::Image image (juce::Image::ARGB, 240, 240, true);
        image.clear (image.getBounds(), juce::Colours::black);
        {
            juce::Graphics g (image);
            // Half-way between the end stops points straight up.
            lnf.drawRotarySlider (g, 20, 20, 200, 200, 0.5f, 1.25f * juce::MathConstants<float>::pi,
                                  2.75f * juce::MathConstants<float>::pi, slider);
        }
        // Diameter 192, value arc at radius 98.5: crossing it at nine o'clock (x 21.5).
        EXPECT_NEAR (coverage (image, true, 120, 12, 24, false), mini ? 2.2 : 3.2, 0.3);
        // The pointer, straight up from the centre.
        EXPECT_NEAR (coverage (image, true, 70, 100, 140, true), mini ? 2.0 : 3.0, 0.3);
        // Past the current angle (three o'clock) only the dark track remains.
        EXPECT_LT (coverage (image, true, 120, 216, 228, false), 0.05);
    }
}

TEST (LookAndFeel, SmallKnobAreaGivesDiameterTwelve)
{
    TesselLookAndFeel lnf (measuringTheme());
    juce::Slider slider;
    juce::Image image (juce::Image::ARGB, 20, 20, true);
    image.clear (image.getBounds(), juce::Colours::black);
    {
        juce::Graphics g (image);
        lnf.drawRotarySlider (g, 0, 0, 20, 20, 1.0f, 1.25f * juce::MathConstants<float>::pi,
                              2.75f * juce::MathConstants<float>::pi, slider);
    }
    // The value arc (radius 8.5, 3.2 wide) crosses row 10 around x 1.5; the knob body (radius 6)
    // fills x 4 to 16 in its own grey.
    const auto arc = image.getPixelAt (1, 10);
    EXPECT_GT (arc.getRed() - arc.getGreen(), 150);
    for (const int x : { 5, 10, 14 })
        EXPECT_EQ (image.getPixelAt (x, 10).getRed(), image.getPixelAt (x, 10).getGreen()) << x;
    const auto rightSide = image.getPixelAt (18, 10);
    EXPECT_GT (rightSide.getRed() - rightSide.getGreen(), 150) << "at full scale the arc reaches round to three o'clock";
}

TEST (LookAndFeel, FontsAreMonospacedAtTheirSizes)
{
    TesselLookAndFeel lnf (measuringTheme());
    juce::TextButton button;
    const std::pair<int, float> cases[] = { { 60, 12.5f }, { 20, 10.0f }, { 25, 12.0f }, { 22, 10.56f } };
    for (const auto& [height, expected] : cases)
    {
        const auto font = lnf.getTextButtonFont (button, height);
        EXPECT_NEAR (font.getHeight(), expected, 1.0e-3f) << height;
        EXPECT_TRUE (font.isBold());
        EXPECT_EQ (font.getTypefaceName(), juce::Font::getDefaultMonospacedFontName());
    }
    juce::ComboBox box;
    EXPECT_FLOAT_EQ (lnf.getComboBoxFont (box).getHeight(), 11.5f);
    EXPECT_TRUE (lnf.getComboBoxFont (box).isBold());
    EXPECT_FLOAT_EQ (lnf.getPopupMenuFont().getHeight(), 12.0f);
    EXPECT_FALSE (lnf.getPopupMenuFont().isBold());

    // The display face is "Segoe UI" where it exists, else the default sans-serif face: a face
    // that the system can actually draw.
    const auto display = displayFont (22.0f, juce::Font::bold);
    const bool hasSegoe = juce::Font::findAllTypefaceNames().contains ("Segoe UI");
    EXPECT_EQ (display.getTypefaceName(), hasSegoe ? juce::String ("Segoe UI") : juce::Font::getDefaultSansSerifFontName());
    EXPECT_GT (display.getStringWidthFloat ("TESSEL"), 10.0f);
}

TEST (LookAndFeel, ToggledButtonIsFilledWithTheAccent)
{
    const auto theme = measuringTheme();
    TesselLookAndFeel lnf (theme);
    EXPECT_EQ (lnf.findColour (juce::TextButton::buttonOnColourId), theme.colours[2]);
    EXPECT_EQ (lnf.findColour (juce::ComboBox::outlineColourId), theme.colours[2].withAlpha (0.55f));
    EXPECT_EQ (lnf.findColour (juce::PopupMenu::highlightedBackgroundColourId), theme.colours[2]);

    juce::TextButton button ("X");
    button.setLookAndFeel (&lnf);
    button.setBounds (0, 0, 80, 30);
    for (const bool on : { true, false })
    {
        button.setToggleState (on, juce::dontSendNotification);
        juce::Image image (juce::Image::ARGB, 80, 30, true);
        image.clear (image.getBounds(), juce::Colours::black);
        {
            juce::Graphics g (image);
            lnf.drawButtonBackground (g, button, button.findColour (on ? juce::TextButton::buttonOnColourId : juce::TextButton::buttonColourId),
                                      false, false);
        }
        EXPECT_EQ (image.getPixelAt (40, 15), on ? theme.colours[2] : juce::Colour (0xff1c1c20));
        // The outline sits on the 1-pixel inset edge: the brightened body colour when on.
        const auto edge = image.getPixelAt (40, 1);
        if (on)
            EXPECT_GT (edge.getGreen(), 60);
        else
            EXPECT_LT (edge.getGreen(), 40);
    }
    button.setLookAndFeel (nullptr);
}
