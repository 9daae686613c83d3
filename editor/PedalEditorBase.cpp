/*
 * Builds and runs the pedal editor from lists of knob and switch records. The constructor creates
 * each control, ties it to its parameter in the processor's tree and sets the size, which leads to
 * the first resized(). resized() places the controls, and paint() reads their bounds back to put
 * captions and lamps next to them, so the two must agree on spacing. Parameter changes reach the
 * controls through the attachments, while a 24 Hz timer polls the levels, updates the two shown
 * lamp values and asks for a repaint.
 */
#include "editor/PedalEditorBase.h"

#include "editor/CategoryArtwork.h"
#include "editor/CategoryPalette.h"

namespace tsl::ui
{
namespace
{
    // Works for slider, button and combo box attachments alike. An attachment copies the
    // parameter's current value into the control as it is built and refers to that control
    // afterwards, so set the control up first and destroy it last.
    template <typename Attachment, typename Control>
    std::unique_ptr<Attachment> attachIfPresent (juce::AudioProcessorValueTreeState& tree, const juce::String& paramId,
                                                 Control& control)
    {
        // A parameter the tree lacks leaves the control on screen, bound to nothing.
        if (tree.getParameter (paramId) == nullptr)
            return nullptr;
        return std::make_unique<Attachment> (tree, paramId, control);
    }

    // Pixel figures for the header and the content margins. paint() draws the enclosure from its
    // own numbers, starting at 12, 62, so the content begins 14 px in and 10 px down from the
    // body's corner; change both together.
    constexpr int headerHeight = 44;
    constexpr int contentInset = 26;
    constexpr int contentTop = 72;
} // namespace

// The look-and-feel copies the finished theme, so theme has to be initialised first. The order of
// the members in the class decides that, not the order of this list.
PedalEditorBase::PedalEditorBase (BuiltInModuleBase& p, const EditorTheme& editorTheme,
                                  const std::vector<KnobSpec>& knobSpecs, const std::vector<SwitchSpec>& switchSpecs)
    : juce::AudioProcessorEditor (p),
      processor (p),
      theme (applyCatalogueTheme (editorTheme, p)),
      lookAndFeel (theme),
      oversamplingBox (juce::String()),
      footswitch (juce::String())
{
    // Set on the editor alone: child controls without a look-and-feel of their own find it through
    // their parent.
    setLookAndFeel (&lookAndFeel);
    auto& tree = processor.getParameterState();

    const std::pair<juce::Slider*, const char*> trims[] = { { &inputTrim, " dB" }, { &mixTrim, "%" }, { &outputTrim, " dB" } };
    for (const auto& [trim, suffix] : trims)
    {
        trim->setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
        trim->setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        trim->setTextValueSuffix (suffix);
        // With no text box, the value shows in a bubble while the trim is dragged or hovered over.
        // Passing this makes the bubble a child of the editor instead of a separate desktop
        // window.
        trim->setPopupDisplayEnabled (true, true, this, 2000);
        // drawRotarySlider reads this property to pick thinner arcs and a narrower pointer.
        trim->getProperties().set ("mini", true);
        addAndMakeVisible (*trim);
    }
    inputAttachment = attachIfPresent<SliderAttachment> (tree, "in_gain", inputTrim);
    mixAttachment = attachIfPresent<SliderAttachment> (tree, "mix", mixTrim);
    outputAttachment = attachIfPresent<SliderAttachment> (tree, "out_gain", outputTrim);

    // Both conditions must hold, otherwise the selector is never added and stays invisible,
    // although resized() still gives it bounds.
    if (processor.hasOversamplingControl() && tree.getParameter ("os_mode") != nullptr)
    {
        // Item IDs start at 1 because a JUCE combo box uses 0 for "nothing selected". The items
        // must be in place before the attachment, which turns the normalised value into an index
        // by the item count: with three items, 0.5 gives 0.5 * 2 = 1, "OS 4x".
        oversamplingBox.addItemList ({ "OS 2x", "OS 4x", "OS 8x" }, 1);
        addAndMakeVisible (oversamplingBox);
        oversamplingAttachment = std::make_unique<ComboBoxAttachment> (tree, "os_mode", oversamplingBox);
    }

    for (const auto& spec : knobSpecs)
    {
        // Each slot lives on the heap because its attachment refers to its slider: the vector may
        // move the pointers as it grows, but the slider's address stays the same.
        auto slot = std::make_unique<KnobSlot>();
        slot->label = spec.label;
        auto& slider = slot->slider;
        slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
        slider.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 68, 16);
        slider.setTextValueSuffix (spec.suffix);
        slider.setColour (juce::Slider::textBoxTextColourId, theme.colours[3]);
        slider.setColour (juce::Slider::textBoxBackgroundColourId, juce::Colours::black.withAlpha (0.28f));
        slider.setColour (juce::Slider::textBoxOutlineColourId, theme.colours[3].withAlpha (0.18f));
        addAndMakeVisible (slider);
        slot->attachment = attachIfPresent<SliderAttachment> (tree, spec.paramId, slider);
        knobs.push_back (std::move (slot));
    }

    for (const auto& spec : switchSpecs)
    {
        auto slot = std::make_unique<SwitchSlot>();
        slot->label = spec.label;
        slot->isToggle = spec.isToggle;
        if (spec.isToggle)
        {
            slot->button = std::make_unique<juce::TextButton> (spec.label);
            // Without this a click would leave the toggle state as it was, and the attachment
            // would have no change to pass on.
            slot->button->setClickingTogglesState (true);
            addAndMakeVisible (*slot->button);
            slot->buttonAttachment = attachIfPresent<ButtonAttachment> (tree, spec.paramId, *slot->button);
        }
        else
        {
            slot->box = std::make_unique<juce::ComboBox> (juce::String());
            // The cast gives null both for a missing parameter and for one that is not a choice;
            // the box then stays empty. As with the oversampling selector, the items go in before
            // the attachment that selects one of them.
            if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (tree.getParameter (spec.paramId)))
                slot->box->addItemList (choice->choices, 1);
            addAndMakeVisible (*slot->box);
            slot->boxAttachment = attachIfPresent<ComboBoxAttachment> (tree, spec.paramId, *slot->box);
        }
        switches.push_back (std::move (slot));
    }

    // Toggle on means bypassed, which is why paint() lights the lamp when the state is off. The
    // caption set here lasts until the first timer tick replaces it.
    footswitch.setClickingTogglesState (true);
    footswitch.setButtonText ("ACTIVE");
    addAndMakeVisible (footswitch);
    bypassAttachment = attachIfPresent<ButtonAttachment> (tree, "bypass", footswitch);

    // Up to four knobs open at 420 px wide, and 450 or 500 px high depending on whether there are
    // switches. Five or more open at 520 by 540 with or without switches.
    const int width = knobSpecs.size() < 5 ? 420 : 520;
    const int height = knobSpecs.size() >= 5 ? 540 : (switchSpecs.empty() ? 450 : 500);
    // Sizing comes after every control exists, because a size change calls resized(), which walks
    // the knobs and switches.
    setResizable (true, true);
    setResizeLimits (360, 420, 760, 720);
    setSize (width, height);

    startTimerHz (24);
}

PedalEditorBase::~PedalEditorBase()
{
    // The timer must not fire into a half-destroyed face, and no control may outlive the
    // look-and-feel it points at; members then go in reverse order, attachments before controls.
    stopTimer();
    setLookAndFeel (nullptr);
}

// Each removeFrom call returns a strip and shrinks the rectangle it is called on, so the order of
// the cuts is the layout. The title goes from the top, then the footswitch, lamp row and switches
// from the bottom, and the knobs share what is left.
void PedalEditorBase::resized()
{
    auto header = getLocalBounds().removeFromTop (headerHeight).reduced (8, 4);
    header.removeFromLeft (138); // the painted maker labels
    oversamplingBox.setBounds (header.removeFromRight (74).reduced (0, 5));
    header.removeFromRight (8);
    // Cut from the right, so the trims read IN, MIX, OUT from left to right. The selector's 74 px
    // are taken even when it is hidden, which keeps the trims in the same place; at the minimum
    // width of 360, 22 px remain free.
    for (auto* trim : { &outputTrim, &mixTrim, &inputTrim })
    {
        const auto strip = header.removeFromRight (34);
        trim->setBounds (strip.getX(), 4, strip.getWidth(), 28);
    }

    const int width = getWidth();
    const int contentWidth = juce::jmax (0, width - 2 * contentInset);
    juce::Rectangle<int> content (contentInset, contentTop, contentWidth, juce::jmax (0, getHeight() - 92));
    const int titleHeight = content.removeFromTop (74).getHeight();

    const auto footStrip = content.removeFromBottom (44);
    footswitch.setBounds (contentInset + (contentWidth - 132) / 2, footStrip.getY() + (footStrip.getHeight() - 34) / 2, 132, 34);
    // This gap holds the lamp row. The footswitch sits 5 px into its 44 px strip and paint()
    // centres the lamps 18 px above it, so they lie 13 px into these 26.
    content.removeFromBottom (26);

    if (const int n = static_cast<int> (switches.size()); n > 0)
    {
        const auto strip = content.removeFromBottom (48);
        // n switches have n - 1 gaps of 8 px between them. For a content width of 368 and three
        // switches this is 352 / 3 = 117, and 3 * 117 + 16 = 367 still fits.
        const int switchWidth = (contentWidth - 8 * n + 8) / n;
        for (int i = 0; i < n; ++i)
        {
            const juce::Rectangle<int> area (contentInset + i * (switchWidth + 8), strip.getY() + 14, switchWidth, 26);
            auto& slot = *switches[static_cast<size_t> (i)];
            if (slot.button != nullptr)
                slot.button->setBounds (area);
            if (slot.box != nullptr)
                slot.box->setBounds (area);
        }
        content.removeFromBottom (8);
    }

    const int n = static_cast<int> (knobs.size());
    if (n == 0)
        return;

    const int knobAreaHeight = content.getHeight();
    // More than three knobs go in two rows, the first taking the odd one. Four knobs without
    // switches at 420 by 450 leave 214 px of height: rows of 107, columns of 184, and a size of
    // min (85, 170) = 85. The lower limit of 64 holds even where a row is tighter.
    const int rows = n > 3 ? 2 : 1;
    const int perRow = n > 3 ? (n + 1) / 2 : n;
    const int rowHeight = knobAreaHeight / rows;
    const int columnWidth = contentWidth / juce::jmax (perRow, 1);
    const int size = juce::jlimit (64, 96, juce::jmin (rowHeight - 22, columnWidth - 14));
    const int knobTop = contentTop + titleHeight;

    for (int i = 0; i < n; ++i)
    {
        const int row = i / perRow;
        const int column = i % perRow;
        // Five knobs give perRow 3 and a last row of 2. At a content width of 468 the columns are
        // 156 wide, so that row starts (468 - 312) / 2 = 78 px further right than the full one.
        const bool shortLastRow = row == rows - 1 && n % perRow != 0;
        const int inRow = shortLastRow ? n % perRow : perRow; // a shorter last row is centred
        const int x = contentInset + (contentWidth - columnWidth * inRow) / 2 + columnWidth / 2 + columnWidth * column - size / 2;
        const int y = knobTop + 8 + row * rowHeight + rowHeight / 2 - size / 2;
        // The extra height goes towards the 16 px text box under the dial.
        knobs[static_cast<size_t> (i)]->slider.setBounds (x, y, size, size + 14);
    }
}

// Paints from back to front: header, shadow, artwork, rims, screws, text, lamps. The child
// controls draw themselves on top afterwards.
void PedalEditorBase::paint (juce::Graphics& g)
{
    const auto& c = theme.colours;
    const float W = static_cast<float> (getWidth());
    const float H = static_cast<float> (getHeight());

    g.fillAll (juce::Colour (0xff101013));

    g.setColour (juce::Colour (0xff17171c));
    g.fillRect (0.0f, 0.0f, W, static_cast<float> (headerHeight));
    g.setColour (c[2].withAlpha (0.55f));
    g.drawHorizontalLine (headerHeight - 1, 0.0f, W);

    g.setColour (c[2]);
    g.setFont (monospacedFont (10.5f, juce::Font::bold));
    g.drawText ("KESTRUNE", 12, 6, 130, 14, juce::Justification::centredLeft, true);

    g.setColour (juce::Colour (0xfff0eee9));
    g.setFont (displayFont (12.5f, juce::Font::bold));
    g.drawText ("TESSEL", 12, 20, 140, 16, juce::Justification::centredLeft, true);

    g.setColour (juce::Colour (0xffa8a49c));
    g.setFont (monospacedFont (8.5f, juce::Font::bold));
    for (const auto& [trim, caption] : { std::pair<juce::Slider*, const char*> { &inputTrim, "IN" },
                                         { &mixTrim, "MIX" }, { &outputTrim, "OUT" } })
        g.drawText (caption, trim->getX(), 30, trim->getWidth(), 12, juce::Justification::centred, true);

    // The body ends 10 px above the window's lower edge, since 62 + (H - 72) = H - 10. The clamps
    // keep its size from going negative in a very small window.
    const juce::Rectangle<float> body (12.0f, 62.0f, juce::jmax (0.0f, W - 24.0f),
                                       juce::jmax (0.0f, juce::jmax (0.0f, H - 52.0f) - 20.0f));
    const float bx = body.getX(), by = body.getY(), bw = body.getWidth(), bh = body.getHeight();

    g.setColour (juce::Colours::black.withAlpha (0.55f));
    g.fillRoundedRectangle (bx, by + 4.0f, bw, bh, 14.0f);
    drawCategoryArtwork (g, body, 14.0f, 3, processor.getCategory());
    g.setColour (juce::Colours::white.withAlpha (0.16f));
    g.drawRoundedRectangle (bx + 0.8f, by + 0.8f, juce::jmax (0.0f, bw - 1.6f), juce::jmax (0.0f, bh - 1.6f), 13.5f, 1.3f);
    g.setColour (juce::Colours::black.withAlpha (0.45f));
    g.drawRoundedRectangle (body, 14.0f, 1.6f);

    drawScrew (g, bx + 15.0f, by + 15.0f, 5.5f);
    drawScrew (g, bx + bw - 15.0f, by + 15.0f, 5.5f);
    drawScrew (g, bx + 15.0f, by + bh - 15.0f, 5.5f);
    drawScrew (g, bx + bw - 15.0f, by + bh - 15.0f, 5.5f);

    g.setColour (c[4]);
    g.setFont (monospacedFont (10.0f, juce::Font::bold));
    g.drawText ("TESSEL  //  " + theme.circuitLabel, (int) (bx + 28.0f), (int) (by + 14.0f), (int) (bw - 56.0f), 14,
                juce::Justification::centred, true);

    g.setColour (c[3]);
    g.setFont (displayFont (22.0f, juce::Font::bold));
    g.drawText (theme.title, (int) (bx + 24.0f), (int) (by + 28.0f), (int) (bw - 48.0f), 26, juce::Justification::centred, true);

    g.setColour (c[4]);
    g.setFont (monospacedFont (9.8f, juce::Font::plain));
    g.drawText (theme.subtitle, (int) (bx + 24.0f), (int) (by + 55.0f), (int) (bw - 48.0f), 14, juce::Justification::centred, true);

    g.setColour (c[3].withAlpha (0.16f));
    g.drawHorizontalLine ((int) (by + 74.0f), bx + 26.0f, bx + bw - 26.0f);

    g.setColour (c[3]);
    g.setFont (monospacedFont (11.0f, juce::Font::bold));
    // Captions take their place from the slider bounds, so they follow whatever resized() decided.
    for (const auto& knob : knobs)
    {
        const auto s = knob->slider.getBounds();
        g.drawText (knob->label, s.getX() - 8, s.getY() - 16, s.getWidth() + 16, 15, juce::Justification::centred, true);
    }

    g.setColour (c[4]);
    g.setFont (monospacedFont (9.5f, juce::Font::bold));
    // Toggle buttons carry their label as button text, so only combo boxes need a painted one.
    for (const auto& slot : switches)
        if (! slot->isToggle && slot->box != nullptr)
        {
            const auto b = slot->box->getBounds();
            g.drawText (slot->label, b.getX(), b.getY() - 14, b.getWidth(), 13, juce::Justification::centredLeft, true);
        }

    const bool bypassed = footswitch.getToggleState();
    const float cx = bx + bw * 0.5f;
    const float cy = static_cast<float> (footswitch.getY()) - 18.0f;
    if (! bypassed)
    {
        g.setColour (c[2].withAlpha (0.35f));
        g.fillEllipse (cx - 11.0f, cy - 11.0f, 22.0f, 22.0f);
    }
    g.setColour (juce::Colour (0xff202024));
    g.fillEllipse (cx - 6.5f, cy - 6.5f, 13.0f, 13.0f);
    g.setColour (bypassed ? c[2].darker (0.75f) : c[2].brighter (0.35f));
    g.fillEllipse (cx - 4.5f, cy - 4.5f, 9.0f, 9.0f);

    drawLevelLamp (g, cy, cx - 68.0f, shownInputLevel, "IN");
    drawLevelLamp (g, cy, cx + 68.0f, shownOutputLevel, "OUT");
}

// Green grows from 20% to full opacity with the level, so 0.5 gives 0.6. Above 0.96 the lamp turns
// solid red; the test uses the unclamped level.
void PedalEditorBase::drawLevelLamp (juce::Graphics& g, float rowY, float x, float level, const juce::String& caption) const
{
    const float v = juce::jlimit (0.0f, 1.0f, level);
    const auto lamp = level > 0.96f ? juce::Colour (0xffff3b30) : juce::Colour (0xff32d74b).withAlpha (0.2f + 0.8f * v);

    g.setColour (juce::Colour (0xff1a1a1f));
    g.fillEllipse (x - 4.0f, rowY - 4.0f, 8.0f, 8.0f);
    g.setColour (lamp);
    g.fillEllipse (x - 2.8f, rowY - 2.8f, 5.6f, 5.6f);

    g.setColour (theme.colours[4]);
    g.setFont (monospacedFont (8.5f, juce::Font::bold));
    g.drawText (caption, (int) (x - 14.0f), (int) (rowY + 6.0f), 28, 11, juce::Justification::centred, true);
}

// The gradient runs from light at the top left to dark at the bottom right. The slot reaches about
// 0.72 r from the centre, so it stays inside the head.
void PedalEditorBase::drawScrew (juce::Graphics& g, float cx, float cy, float r)
{
    g.setColour (juce::Colours::black.withAlpha (0.45f));
    g.fillEllipse (cx - r + 0.8f, cy - r + 1.2f, 2.0f * r, 2.0f * r);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xffd5d5d8), cx - r, cy - r, juce::Colour (0xff66666d), cx + r, cy + r, false));
    g.fillEllipse (cx - r, cy - r, 2.0f * r, 2.0f * r);
    g.setColour (juce::Colour (0xff2b2b30));
    g.drawLine (cx - 0.58f * r, cy - 0.42f * r, cx + 0.58f * r, cy + 0.42f * r, 1.4f);
}

// A higher reading is shown at once; otherwise the lamp value drops by 16% per tick. From 1.0 it
// is near 0.5 after four ticks, about a sixth of a second, so short peaks stay visible.
void PedalEditorBase::timerCallback()
{
    footswitch.setButtonText (footswitch.getToggleState() ? "BYPASSED" : "ENGAGED");

    const float in = processor.getInputLevel();
    const float out = processor.getOutputLevel();
    shownInputLevel = in > shownInputLevel ? in : shownInputLevel * 0.84f;
    shownOutputLevel = out > shownOutputLevel ? out : shownOutputLevel * 0.84f;

    repaint();
}
} // namespace tsl::ui
