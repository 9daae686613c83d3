#pragma once

// Finding the pedal editor's controls from the outside, the way a user sees them, and a few
// pixel helpers for its snapshots.

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace tsl::test
{
struct EditorControls
{
    std::vector<juce::Slider*> trims; // input, mix, output
    std::vector<juce::Slider*> knobs; // the model's knobs, in order
    juce::ComboBox* oversampling = nullptr;
    std::vector<juce::ComboBox*> switchBoxes;
    std::vector<juce::TextButton*> toggles;
    juce::TextButton* footswitch = nullptr;
};

inline EditorControls findControls (juce::Component& editor)
{
    EditorControls found;
    for (auto* child : editor.getChildren())
    {
        if (auto* slider = dynamic_cast<juce::Slider*> (child))
            (slider->getProperties().getWithDefault ("mini", false) ? found.trims : found.knobs).push_back (slider);
        else if (auto* box = dynamic_cast<juce::ComboBox*> (child))
        {
            if (box->getNumItems() == 3 && box->getItemText (0) == "OS 2x")
                found.oversampling = box;
            else
                found.switchBoxes.push_back (box);
        }
        else if (auto* button = dynamic_cast<juce::TextButton*> (child))
            found.toggles.push_back (button);
    }
    // The footswitch is added after every model switch.
    if (! found.toggles.empty())
    {
        found.footswitch = found.toggles.back();
        found.toggles.pop_back();
    }
    return found;
}

inline juce::Colour averageColour (const juce::Image& image, juce::Rectangle<int> area)
{
    double r = 0, g = 0, b = 0;
    const double n = area.getWidth() * area.getHeight();
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto p = image.getPixelAt (x, y);
            r += p.getRed();
            g += p.getGreen();
            b += p.getBlue();
        }
    return juce::Colour ((juce::uint8) (r / n + 0.5), (juce::uint8) (g / n + 0.5), (juce::uint8) (b / n + 0.5));
}

inline juce::Colour blend (juce::Colour under, juce::Colour over, float alpha)
{
    return under.interpolatedWith (over, alpha);
}

// True when every channel of a and b differs by at most tolerance levels.
inline bool closeTo (juce::Colour a, juce::Colour b, int tolerance = 3)
{
    return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance
           && std::abs (a.getBlue() - b.getBlue()) <= tolerance;
}

inline bool writePng (const juce::Image& image, const juce::File& file)
{
    file.getParentDirectory().createDirectory();
    file.deleteFile();
    juce::FileOutputStream out (file);
    return out.openedOk() && juce::PNGImageFormat().writeImageToStream (image, out);
}
} // namespace tsl::test
