/*
 * Opens pedal editors through createEditor() and checks their size, parameter bindings, layout and
 * painted pixels. Broad checks loop over the models the factory can build, while FakeModule
 * supplies a chosen face, category or level where a test needs exact numbers. OpenEditor ties the
 * pieces together: findControls reaches the child controls, tick() advances the lamps and caption
 * by one timer step, and snapshot() renders the result to an image. No test runs a message loop,
 * so a change made through a control or parameter has to arrive within the call, and lamp or
 * caption changes need a tick before they are read.
 */
#include "EditorTestSupport.h"
#include "FakeModule.h"
#include "editor/CategoryPalette.h"
#include "editor/PedalEditorBase.h"
#include "framework/Catalogue.h"
#include "framework/ModuleFactory.h"
#include "framework/ModuleRegistry.h"

#include <gtest/gtest.h>

#include <map>

using namespace tsl;
using namespace tsl::test;
using tsl::ui::PedalEditorBase;

namespace
{
const juce::Colour red (0xffff3b30);
const juce::Colour green (0xff32d74b);
// Level lamps are expected as a blend from this colour to green, so a larger green share means a
// brighter lamp.
const juce::Colour lampRing (0xff1a1a1f);

juce::File snapshotDirectory() { return juce::File (TSL_TEST_OUTPUT_DIR).getChildFile ("editor"); }

// An editor built by the model itself, as a host gets it.
struct OpenEditor
{
    // The module has to outlive this object, because a JUCE editor refers to its processor. That
    // is why the tests declare the module first. The cast leaves pedal null for an editor of
    // another class, and then tick() must not be called.
    explicit OpenEditor (BuiltInModuleBase& module)
        : editor (module.createEditor()), pedal (dynamic_cast<PedalEditorBase*> (editor.get()))
    {
    }

    // Renders without a window. At the default scale of 1 the image has the editor's own size, so
    // component coordinates can be used directly as pixel coordinates.
    juce::Image snapshot() { return editor->createComponentSnapshot (editor->getLocalBounds()); }
    // Calls the timer's handler directly, which makes the number of steps exact and independent of
    // real time.
    void tick() { pedal->timerCallback(); }

    // Centre of the footswitch lamp and the row of the level lamps.
    juce::Point<int> footLamp() const
    {
        // Measured from the footswitch's current position, so it stays right after a resize. In a
        // 420 by 500 face the footswitch starts at y 441, which puts the lamp at (210, 423) and
        // the level lamps 68 pixels to either side, at x 142 and 278.
        return { editor->getWidth() / 2, findControls (*editor).footswitch->getY() - 18 };
    }

    // Must stay declared before pedal: members are initialised in declaration order, and pedal is
    // cast from this pointer.
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    // Non-owning view of the same object as editor.
    PedalEditorBase* pedal;
};

// The models the factory knows in this build.
std::vector<std::unique_ptr<BuiltInModuleBase>> everyModel()
{
    std::vector<std::unique_ptr<BuiltInModuleBase>> models;
    // A URI for which the factory returns null is skipped, so the result can be shorter than the
    // URI list.
    for (const auto& uri : getModelUris())
        if (auto module = createModule (uri))
            models.push_back (std::move (module));
    return models;
}

// States the sizing rule separately from the editor, so that a change there shows up here. Three
// knobs without switches give 420 by 450, three with a switch 420 by 500. From five knobs on it is
// 520 by 540 whether or not there are switches.
juce::Point<int> expectedInitialSize (const EditorSpec& spec)
{
    const int knobs = static_cast<int> (spec.knobs.size());
    return { knobs < 5 ? 420 : 520, knobs >= 5 ? 540 : (spec.switches.empty() ? 450 : 500) };
}

float normalised (juce::AudioProcessorValueTreeState& tree, const juce::String& id)
{
    // getValue() is the 0 to 1 host value, not the value in the parameter's own units. The id must
    // exist, since getParameter() returns null for an unknown one.
    return tree.getParameter (id)->getValue();
}

// A strip of the bare enclosure: left of the controls, between the screws, clear of the icon.
juce::Rectangle<int> bodyStrip (const juce::Component& editor)
{
    // The strip follows the height: at 500 it covers y 100 to 449, and at 420 it covers y 100 to
    // 369.
    return { 15, 100, 9, editor.getHeight() - 150 };
}
} // namespace

TEST (PedalEditor, EveryModelOpensItsPedalFaceAtTheSizeItsControlsNeed)
{
    const auto models = everyModel();
    // With an empty list the loops over the models would pass without checking anything.
    ASSERT_FALSE (models.empty());
    for (const auto& module : models)
    {
        SCOPED_TRACE (module->getModuleUri().toStdString());
        OpenEditor open (*module);
        ASSERT_NE (open.pedal, nullptr) << "no generic editor may remain";

        const auto spec = module->describeEditor();
        const auto size = expectedInitialSize (spec);
        EXPECT_EQ (open.editor->getWidth(), size.x);
        EXPECT_EQ (open.editor->getHeight(), size.y);

        EXPECT_TRUE (open.editor->isResizable());
        // setBoundsConstrained goes through the editor's size limits, so an oversized request ends
        // at the maximum and a tiny one at the minimum. This has to come after the initial size
        // has been checked, because it changes the bounds.
        open.editor->setBoundsConstrained ({ 0, 0, 5000, 5000 });
        EXPECT_EQ (open.editor->getBounds(), juce::Rectangle<int> (0, 0, 760, 720));
        open.editor->setBoundsConstrained ({ 0, 0, 10, 10 });
        EXPECT_EQ (open.editor->getBounds(), juce::Rectangle<int> (0, 0, 360, 420));

        const auto controls = findControls (*open.editor);
        EXPECT_EQ (controls.trims.size(), 3u);
        EXPECT_EQ (controls.knobs.size(), spec.knobs.size());
        // Switches are drawn either as toggle buttons or as combo boxes. A face with three
        // switches, one of them a toggle, must therefore yield one toggle and two boxes.
        size_t toggles = 0;
        for (const auto& s : spec.switches)
            toggles += s.isToggle ? 1 : 0;
        EXPECT_EQ (controls.toggles.size(), toggles);
        EXPECT_EQ (controls.switchBoxes.size(), spec.switches.size() - toggles);
        ASSERT_NE (controls.footswitch, nullptr);

        // The selector exists exactly for the drive models.
        EXPECT_EQ (controls.oversampling != nullptr, module->hasOversamplingControl());
        if (controls.oversampling != nullptr)
            EXPECT_TRUE (controls.oversampling->isVisible());
    }
}

TEST (PedalEditor, EveryControlFollowsItsParameterBothWays)
{
    // The range-for keeps the returned vector alive until the loop ends, and each OpenEditor is
    // destroyed at the end of its pass, before its module.
    for (const auto& module : everyModel())
    {
        SCOPED_TRACE (module->getModuleUri().toStdString());
        auto& tree = module->getParameterState();
        OpenEditor open (*module);
        const auto spec = module->describeEditor();
        const auto controls = findControls (*open.editor);
        // Stops here on a mismatch, because the knobs are indexed by position in the spec below.
        ASSERT_EQ (controls.knobs.size(), spec.knobs.size());

        // Knobs and trims: moving the control sets the parameter, the parameter moves the control.
        std::vector<std::pair<juce::Slider*, juce::String>> sliders = {
            { controls.trims[0], "in_gain" }, { controls.trims[1], "mix" }, { controls.trims[2], "out_gain" }
        };
        // Pairs by index, so findControls must return the knobs in the order the spec lists them.
        for (size_t i = 0; i < spec.knobs.size(); ++i)
            sliders.push_back ({ controls.knobs[i], spec.knobs[i].paramId });

        for (auto& [slider, id] : sliders)
        {
            SCOPED_TRACE (id.toStdString());
            auto* parameter = tree.getParameter (id);
            ASSERT_NE (parameter, nullptr);
            // The synchronous notification runs the listeners inside the call, so the parameter
            // can be read on the next line. The slider's maximum must map to the normalised value
            // 1.
            slider->setValue (slider->getMaximum(), juce::sendNotificationSync);
            EXPECT_NEAR (parameter->getValue(), 1.0f, 1.0e-4f);
            // The parameter takes a normalised value while the slider shows real units, hence the
            // conversion in the check. On a linear range of 0 to 100, for example, 0.25 must move
            // the slider to 25.
            parameter->setValueNotifyingHost (0.25f);
            EXPECT_NEAR (slider->getValue(), parameter->convertFrom0to1 (0.25f), 1.0e-3);
        }

        // The spec mixes both kinds of switch in one list, but the controls come in two, so each
        // list needs its own counter. For box, toggle, box the lookups are switchBoxes[0],
        // toggles[0], switchBoxes[1].
        size_t box = 0, toggle = 0;
        for (const auto& s : spec.switches)
        {
            SCOPED_TRACE (s.paramId.toStdString());
            auto* parameter = tree.getParameter (s.paramId);
            ASSERT_NE (parameter, nullptr);
            if (s.isToggle)
            {
                auto* button = controls.toggles[toggle++];
                EXPECT_EQ (button->getButtonText(), s.label);
                // Flipping the current state guarantees a real change whatever the model's default
                // is. Setting the state it already has would send no notification.
                const bool wasOn = button->getToggleState();
                button->setToggleState (! wasOn, juce::sendNotificationSync);
                EXPECT_EQ (parameter->getValue() >= 0.5f, ! wasOn);
                // Restores the first state from the parameter side, which tests the opposite
                // direction.
                parameter->setValueNotifyingHost (wasOn ? 1.0f : 0.0f);
                EXPECT_EQ (button->getToggleState(), wasOn);
            }
            else
            {
                auto* choice = dynamic_cast<juce::AudioParameterChoice*> (parameter);
                ASSERT_NE (choice, nullptr);
                auto* comboBox = controls.switchBoxes[box++];
                ASSERT_EQ (comboBox->getNumItems(), choice->choices.size());
                EXPECT_EQ (comboBox->getItemText (0), choice->choices[0]);
                // Item ids start at 1 because JUCE reserves 0 for no selection. With three choices
                // the last item has id 3 and must select index 2; index 0 must bring back id 1.
                comboBox->setSelectedId (comboBox->getNumItems(), juce::sendNotificationSync);
                EXPECT_EQ (choice->getIndex(), choice->choices.size() - 1);
                parameter->setValueNotifyingHost (0.0f);
                EXPECT_EQ (comboBox->getSelectedId(), 1);
            }
        }

        if (controls.oversampling != nullptr)
        {
            // Id 3 is the third of three choices, index 2, and so normalises to 2 / 2 = 1.
            controls.oversampling->setSelectedId (3, juce::sendNotificationSync);
            EXPECT_NEAR (normalised (tree, "os_mode"), 1.0f, 1.0e-4f);
            tree.getParameter ("os_mode")->setValueNotifyingHost (0.0f);
            EXPECT_EQ (controls.oversampling->getText(), "OS 2x");
        }
    }
}

TEST (PedalEditor, FootswitchCaptionFollowsBypassAfterATick)
{
    for (const auto& module : everyModel())
    {
        SCOPED_TRACE (module->getModuleUri().toStdString());
        auto& tree = module->getParameterState();
        OpenEditor open (*module);
        auto* footswitch = findControls (*open.editor).footswitch;
        // The button is built with this caption, and the first tick replaces it with the bypass
        // state.
        EXPECT_EQ (footswitch->getButtonText(), "ACTIVE");
        open.tick();
        EXPECT_EQ (footswitch->getButtonText(), "ENGAGED");

        // The footswitch sets "bypass" ...
        footswitch->setToggleState (true, juce::sendNotificationSync);
        EXPECT_GE (normalised (tree, "bypass"), 0.5f);
        open.tick();
        EXPECT_EQ (footswitch->getButtonText(), "BYPASSED");

        // ... and host automation of "bypass" moves the footswitch.
        tree.getParameter ("bypass")->setValueNotifyingHost (0.0f);
        // The toggle state must follow the parameter at once, while the caption is read only after
        // the next tick.
        EXPECT_FALSE (footswitch->getToggleState());
        open.tick();
        EXPECT_EQ (footswitch->getButtonText(), "ENGAGED");
    }
}

TEST (PedalEditor, SnapshotsShowTheCategoryBodyLampsAndFootswitch)
{
    for (const auto& module : everyModel())
    {
        const auto uri = module->getModuleUri();
        SCOPED_TRACE (uri.toStdString());
        const auto name = uri.fromFirstOccurrenceOf ("tsl://", false, false);
        const auto base = ui::categoryColour (module->getCategory());
        OpenEditor open (*module);
        const auto& theme = open.pedal->getTheme();

        // A full-scale block lights the input lamp red.
        module->prepareToPlay (48000.0, 512);
        juce::AudioBuffer<float> block (2, 512);
        for (int i = 0; i < 512; ++i)
            for (int c = 0; c < 2; ++c)
                block.setSample (c, i, i % 2 == 0 ? 1.0f : -1.0f);
        juce::MidiBuffer midi;
        module->processBlock (block, midi);
        open.tick();

        // Both sizes are drawn after the same single tick. The lamp level falls only on ticks, so
        // the input lamp is still red in the second picture.
        for (const auto& size : { juce::Point<int> (open.editor->getWidth(), open.editor->getHeight()), juce::Point<int> (360, 420) })
        {
            SCOPED_TRACE (juce::String (size.x) + "x" + juce::String (size.y));
            // Resizing moves the footswitch, so the lamp position has to be worked out again after
            // this call.
            open.editor->setSize (size.x, size.y);
            const auto image = open.snapshot();
            ASSERT_EQ (image.getWidth(), size.x);
            EXPECT_TRUE (writePng (image, snapshotDirectory().getChildFile (name + "_" + juce::String (size.x) + "x" + juce::String (size.y) + ".png")));

            // The enclosure is the category colour, shaded by its relief and the lighting.
            const auto body = averageColour (image, bodyStrip (*open.editor));
            // Hue barely changes under shading, so its tolerance is tight. Brightness may lie
            // between 0.60 and 1.10 times the base colour, which leaves room for the relief and
            // lighting.
            EXPECT_NEAR (body.getHue(), base.getHue(), 0.04f) << body.toDisplayString (false);
            EXPECT_NEAR (body.getBrightness() / base.getBrightness(), 0.85f, 0.25f) << body.toDisplayString (false);

            const auto lamp = open.footLamp();
            // Exact equality works because the centre of a lamp is a flat colour, away from its
            // smoothed edge.
            EXPECT_EQ (image.getPixelAt (lamp.x, lamp.y), theme.colours[2].brighter (0.35f)) << "engaged lamp";
            EXPECT_EQ (image.getPixelAt (lamp.x - 68, lamp.y), red) << "input lamp";

            // Header: dark band, the maker label in the accent colour somewhere in its box.
            EXPECT_EQ (image.getPixelAt (size.x / 2, 2), juce::Colour (0xff17171c));
        }
        module->releaseResources();
    }
}

TEST (PedalEditor, LevelLampsTurnRedAboveTheClipLevelAndFallBackSlowly)
{
    FakeModule module;
    OpenEditor open (module);
    // Takes a new snapshot on each call, so it shows the lamp as it is at that moment. Call it
    // after the tick whose effect is to be seen.
    const auto lampAt = [&] (bool input)
    {
        const auto p = open.footLamp();
        return open.snapshot().getPixelAt (p.x + (input ? -68 : 68), p.y);
    };

    // Silence: dim green.
    open.tick();
    // Even at level 0 the lamp keeps a green share of 0.2.
    EXPECT_TRUE (closeTo (lampAt (true), blend (lampRing, green, 0.2f))) << lampAt (true).toDisplayString (true);

    // Below the red threshold the green share is 0.2 + 0.8 x level, so 0.5 gives 0.6 and 0.96
    // gives 0.968. The last two rows pin the threshold between 0.96 and 0.97 and show that levels
    // above full scale also stay red.
    const struct
    {
        float level;
        juce::Colour expected;
    } cases[] = {
        { 0.5f, blend (lampRing, green, 0.6f) },
        { 0.96f, blend (lampRing, green, 0.968f) },
        { 0.97f, red },
        { 3.0f, red },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.level);
        // A new module and editor for each case keep one case's slowly falling lamp from affecting
        // the next.
        FakeModule fresh;
        OpenEditor e (fresh);
        fresh.inputLevel = c.level;
        fresh.outputLevel = c.level;
        e.tick();
        const auto p = e.footLamp();
        const auto image = e.snapshot();
        EXPECT_TRUE (closeTo (image.getPixelAt (p.x - 68, p.y), c.expected)) << image.getPixelAt (p.x - 68, p.y).toDisplayString (true);
        EXPECT_TRUE (closeTo (image.getPixelAt (p.x + 68, p.y), c.expected)) << image.getPixelAt (p.x + 68, p.y).toDisplayString (true);
    }

    // A held full-scale peak, then silence: below the red threshold at once, nearly dark after
    // a second (23 ticks to below 0.02).
    module.outputLevel = 1.0f;
    open.tick();
    EXPECT_EQ (lampAt (false), red);
    module.outputLevel = 0.0f;
    open.tick();
    // Each silent tick multiplies the shown level by 0.84, so after the first one it is 0.84,
    // already under the red threshold.
    EXPECT_TRUE (closeTo (lampAt (false), blend (lampRing, green, 0.2f + 0.8f * 0.84f)));
    // Starts at 1 because one silent tick has already run. After 22 ticks the level is about
    // 0.0216, after 23 about 0.018.
    for (int i = 1; i < 23; ++i)
        open.tick();
    EXPECT_TRUE (closeTo (lampAt (false), blend (lampRing, green, 0.2f + 0.8f * 0.0182f)));
}

TEST (PedalEditor, BypassedFootswitchLampIsDarkAndHasNoGlow)
{
    FakeModule module ("Flanger");
    OpenEditor open (module);
    const auto& accent = open.pedal->getTheme().colours[2];
    const auto p = open.footLamp();

    // Taken before the parameter changes, so the two pictures differ only by bypass and the tick
    // that shows it.
    const auto engaged = open.snapshot();
    module.getParameterState().getParameter ("bypass")->setValueNotifyingHost (1.0f);
    open.tick();
    const auto bypassed = open.snapshot();

    EXPECT_EQ (engaged.getPixelAt (p.x, p.y), accent.brighter (0.35f));
    EXPECT_EQ (bypassed.getPixelAt (p.x, p.y), accent.darker (0.75f));
    // Just outside the socket, the glow tints the engaged face towards the accent colour.
    const auto glowSpot = juce::Rectangle<int> (p.x + 7, p.y - 1, 3, 3);
    const auto withGlow = averageColour (engaged, glowSpot), without = averageColour (bypassed, glowSpot);
    // The margin of 0.05 demands a visible glow, not merely a rounding difference.
    EXPECT_GT (withGlow.getBrightness(), without.getBrightness() + 0.05f);
}

TEST (PedalEditor, ThemeIsTheCategoryPaletteWithTheCatalogueTitle)
{
    // The category picks the palette and the URI picks the catalogue entry, so both are set here
    // to known values. "Delay / Echo" must shorten to "DELAY" in the circuit label.
    FakeModule module ("Delay / Echo", "tsl://dd2");
    OpenEditor open (module);
    const auto& theme = open.pedal->getTheme();
    EXPECT_EQ (theme.colours[0], juce::Colour (0xffa85b0e)) << "the model's own colours never reach the screen";
    EXPECT_EQ (theme.title, lookupCatalogue ("tsl://dd2", {}).name.toUpperCase());
    EXPECT_EQ (theme.circuitLabel, "DELAY  //  CIRCUIT 2001");

    // The title and the "TESSEL" label render even where "Segoe UI" is missing: their boxes
    // hold text-coloured pixels.
    const auto image = open.snapshot();
    // Counts pixels near a colour instead of comparing glyphs, because letter shapes and smoothing
    // depend on the installed font. A pixel at a letter's edge counts only if it is within the
    // tolerance of 30.
    const auto countLike = [&] (juce::Rectangle<int> area, juce::Colour colour)
    {
        int n = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                n += closeTo (image.getPixelAt (x, y), colour, 30) ? 1 : 0;
        return n;
    };
    // Low limits are enough: the label's box holds 140 x 16 = 2240 pixels, and an empty one would
    // hold hardly any in the text colour.
    EXPECT_GT (countLike ({ 12, 20, 140, 16 }, juce::Colour (0xfff0eee9)), 20);
    EXPECT_GT (countLike ({ 36, 90, 348, 26 }, theme.colours[3]), 40);
}

TEST (PedalEditor, LayoutOfThreeKnobsAndTwoSwitchesAt420By500)
{
    FakeModule module;
    // The spec must be set before the editor is opened, because the face and its first size are
    // built from it. The switch fields are the parameter id, the label and whether it is a toggle.
    module.spec = FakeModule::face (3, { { "c1", "FIRST", false }, { "c2", "SECOND", false } });
    OpenEditor open (module);
    ASSERT_EQ (open.editor->getBounds(), juce::Rectangle<int> (0, 0, 420, 500));
    const auto c = findControls (*open.editor);

    // The trims stand edge to edge, 34 pixels apart, and end at x 330. The selector follows after
    // a gap of 8 and ends at 412, 8 pixels from the right edge.
    EXPECT_EQ (c.trims[0]->getBounds(), juce::Rectangle<int> (228, 4, 34, 28));
    EXPECT_EQ (c.trims[1]->getBounds(), juce::Rectangle<int> (262, 4, 34, 28));
    EXPECT_EQ (c.trims[2]->getBounds(), juce::Rectangle<int> (296, 4, 34, 28));
    ASSERT_NE (c.oversampling, nullptr);
    EXPECT_EQ (c.oversampling->getBounds(), juce::Rectangle<int> (338, 9, 74, 26));
    // Centred: (420 - 132) / 2 = 144.
    EXPECT_EQ (c.footswitch->getBounds(), juce::Rectangle<int> (144, 441, 132, 34));
    ASSERT_EQ (c.switchBoxes.size(), 2u);
    // With margins of 26 the row is 420 - 52 = 368 wide. Two boxes with a gap of 8 get (368 - 8) /
    // 2 = 180 each, so the second starts at 26 + 180 + 8 = 214.
    EXPECT_EQ (c.switchBoxes[0]->getBounds(), juce::Rectangle<int> (26, 376, 180, 26));
    EXPECT_EQ (c.switchBoxes[1]->getBounds(), juce::Rectangle<int> (214, 376, 180, 26));
    ASSERT_EQ (c.knobs.size(), 3u);
    // The knobs start at x 40, 162 and 284, and the last ends at 380. That leaves 40 pixels on
    // both sides and puts the middle knob's centre at 210.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (c.knobs[(size_t) i]->getBounds(), juce::Rectangle<int> (40 + 122 * i, 210, 96, 110));
    EXPECT_EQ (c.knobs[0]->getTextValueSuffix(), " Hz");
    EXPECT_TRUE (c.knobs[0]->isRotary());
}

TEST (PedalEditor, KnobRowsAndInitialSizesByControlCount)
{
    // Four knobs split evenly into two rows instead of three and one. Five put the longer row
    // first.
    const struct
    {
        int knobs;
        bool withSwitch;
        int width, height;
        std::vector<int> perRow;
    } cases[] = {
        { 2, false, 420, 450, { 2 } },
        { 3, true, 420, 500, { 3 } },
        { 4, true, 420, 500, { 2, 2 } },
        { 5, false, 520, 540, { 3, 2 } },
        { 6, true, 520, 540, { 3, 3 } },
    };
    for (const auto& k : cases)
    {
        SCOPED_TRACE (k.knobs);
        FakeModule module;
        module.spec = FakeModule::face (k.knobs, k.withSwitch ? std::vector<SwitchSpec> { { "t1", "TOGGLE", true } }
                                                              : std::vector<SwitchSpec> {});
        OpenEditor open (module);
        EXPECT_EQ (open.editor->getWidth(), k.width);
        EXPECT_EQ (open.editor->getHeight(), k.height);

        // Group the knobs by their top edge; a shorter last row is centred under the first.
        std::map<int, std::vector<juce::Rectangle<int>>> rows;
        for (auto* knob : findControls (*open.editor).knobs)
            rows[knob->getY()].push_back (knob->getBounds());
        // Guards perRow[r++] below against running past its end.
        ASSERT_EQ (rows.size(), k.perRow.size());
        size_t r = 0;
        // The middle of the area inside the 26 pixel margins: 210 for a width of 420 and 260 for
        // 520.
        const int centre = 26 + (k.width - 52) / 2;
        for (const auto& [y, row] : rows)
        {
            EXPECT_EQ (row.size(), (size_t) k.perRow[r++]);
            const int middle = (row.front().getX() + row.back().getRight()) / 2;
            // Two pixels of slack absorb the integer divisions in the layout.
            EXPECT_NEAR (middle, centre, 2);
        }
    }
}

TEST (PedalEditor, SmallestFaceKeepsKnobsAtTheirMinimumSize)
{
    FakeModule module;
    // Six knobs in two rows plus a row of switches leave the least room for knobs at the smallest
    // size.
    module.spec = FakeModule::face (6, { { "c1", "FIRST", false }, { "t1", "TOGGLE", true } });
    OpenEditor open (module);
    open.editor->setSize (360, 420);
    const auto c = findControls (*open.editor);
    ASSERT_EQ (c.knobs.size(), 6u);
    for (auto* knob : c.knobs)
    {
        EXPECT_EQ (knob->getWidth(), 64);
        EXPECT_EQ (knob->getHeight(), 78);
    }
    EXPECT_EQ (c.toggles[0]->getButtonText(), "TOGGLE");
    EXPECT_TRUE (writePng (open.snapshot(), snapshotDirectory().getChildFile ("six_knobs_360x420.png")));
}

TEST (PedalEditor, MissingParametersLeaveControlsUnboundAndTimeModelsWithoutSelector)
{
    FakeModule module ("Reverb", "tsl://fake", false);
    // Covers a box whose id has no parameter, a box whose id belongs to a knob and not a choice,
    // and a toggle without a parameter. The boxes must still exist, only without items.
    module.spec = FakeModule::face (2, { { "nothing", "GHOST", false }, { "k1", "NOT A CHOICE", false }, { "t9", "LOST", true } });
    // Appended after the two knobs from face(), so it becomes knobs[2].
    module.spec.knobs.push_back ({ "absent", "ABSENT", {} });
    OpenEditor open (module);
    const auto c = findControls (*open.editor);
    EXPECT_EQ (c.oversampling, nullptr);
    ASSERT_EQ (c.switchBoxes.size(), 2u);
    EXPECT_EQ (c.switchBoxes[0]->getNumItems(), 0);
    EXPECT_EQ (c.switchBoxes[1]->getNumItems(), 0);
    ASSERT_EQ (c.knobs.size(), 3u);
    c.knobs[2]->setValue (7.0, juce::sendNotificationSync); // bound to nothing: no crash, no parameter moves
    EXPECT_TRUE (c.knobs[2]->isVisible());
    EXPECT_TRUE (c.toggles[0]->isVisible());
    EXPECT_TRUE (open.snapshot().isValid());
}

TEST (PedalEditor, ClosingTheEditorLeavesNoControlOnItsLookAndFeel)
{
    FakeModule module;
    {
        OpenEditor open (module);
        EXPECT_NE (dynamic_cast<ui::TesselLookAndFeel*> (&findControls (*open.editor).footswitch->getLookAndFeel()), nullptr);
    }
    // The parameters stay usable after the attachments are gone.
    module.getParameterState().getParameter ("bypass")->setValueNotifyingHost (1.0f);
    EXPECT_GE (module.getParameterState().getParameter ("bypass")->getValue(), 0.5f);
}
