// Every built bundle's pedal editor, opened through JUCE's VST3 hosting and shown on the X
// display (a virtual one under xvfb-run). The editor lives in the plug-in's own X window,
// embedded in the host's: the host side cannot snapshot it, so this test reads the screen
// through X and clicks and drags with X events sent to the plug-in's window. The pixels that the
// face itself fixes are checked in-process (tests/unit/editor); here: size, resize limits, the
// oversampling selector, and controls and parameters following each other across the bundle.

#include "HostFixtures.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

// Last: Xlib's macros (None, Bool, Status, ...) must not reach the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

using tsl::test::BuiltDeliverable;
using namespace tsl::hosttest;

namespace
{
bool hasDisplay()
{
    const char* name = std::getenv ("DISPLAY");
    return name != nullptr && *name != 0;
}

// Our own connection to the display: reading pixels and posting input to another client's
// window needs nothing from the host's JUCE connection.
class XProbe
{
public:
    XProbe() : display (XOpenDisplay (nullptr)) {}
    ~XProbe()
    {
        if (display != nullptr)
            XCloseDisplay (display);
    }

    bool isOpen() const { return display != nullptr; }

    // The deepest viewable window of exactly this size below `top`: the plug-in's own window
    // sits inside the host's top-level and embedding windows, which have the same size.
    Window findDeepestWindow (Window top, int width, int height)
    {
        Window best = 0;
        int bestDepth = -1;
        const std::function<void (Window, int)> walk = [&] (Window w, int depth)
        {
            XWindowAttributes a {};
            if (XGetWindowAttributes (display, w, &a) != 0 && a.map_state == IsViewable && a.width == width
                && a.height == height && depth > bestDepth)
            {
                best = w;
                bestDepth = depth;
            }
            Window root = 0, parent = 0, *children = nullptr;
            unsigned int count = 0;
            if (XQueryTree (display, w, &root, &parent, &children, &count) != 0)
            {
                for (unsigned int i = 0; i < count; ++i)
                    walk (children[i], depth + 1);
                if (children != nullptr)
                    XFree (children);
            }
        };
        walk (top, 0);
        return best;
    }

    juce::Colour pixel (Window w, int x, int y)
    {
        XImage* image = XGetImage (display, w, x, y, 1, 1, AllPlanes, ZPixmap);
        if (image == nullptr)
            return juce::Colours::transparentBlack;
        const unsigned long p = XGetPixel (image, 0, 0);
        const auto channel = [p] (unsigned long mask)
        {
            int shift = 0;
            while (mask != 0 && (mask & 1) == 0)
            {
                mask >>= 1;
                ++shift;
            }
            return static_cast<juce::uint8> ((p >> shift) & 0xff);
        };
        const auto colour = juce::Colour (channel (image->red_mask), channel (image->green_mask), channel (image->blue_mask));
        XDestroyImage (image);
        return colour;
    }

    void press (Window w, int x, int y) { sendButton (w, ButtonPress, x, y); }
    void release (Window w, int x, int y) { sendButton (w, ButtonRelease, x, y); }

    void moveWithButtonDown (Window w, int x, int y)
    {
        XEvent e {};
        fillPointerFields (e.xmotion, w, x, y);
        e.xmotion.type = MotionNotify;
        e.xmotion.state = Button1Mask;
        e.xmotion.is_hint = NotifyNormal;
        XSendEvent (display, w, False, PointerMotionMask | ButtonMotionMask | Button1MotionMask, &e);
        XFlush (display);
    }

private:
    template <typename PointerEvent>
    void fillPointerFields (PointerEvent& e, Window w, int x, int y)
    {
        e.display = display;
        e.window = w;
        e.root = DefaultRootWindow (display);
        e.subwindow = 0;
        e.time = ++eventTime;
        e.x = x;
        e.y = y;
        Window child = 0;
        XTranslateCoordinates (display, w, e.root, x, y, &e.x_root, &e.y_root, &child);
        e.same_screen = True;
    }

    void sendButton (Window w, int type, int x, int y)
    {
        XEvent e {};
        fillPointerFields (e.xbutton, w, x, y);
        e.xbutton.type = type;
        e.xbutton.button = Button1;
        e.xbutton.state = type == ButtonRelease ? Button1Mask : 0;
        XSendEvent (display, w, False, type == ButtonPress ? ButtonPressMask : ButtonReleaseMask, &e);
        XFlush (display);
    }

    Display* display;
    Time eventTime = 1000;
};

// The pedal face's fixed geometry, from its size alone (the model's knobs and switches do not
// move these): the footswitch, the input trim and the oversampling selector's slot.
struct FaceGeometry
{
    int width, height;

    juce::Rectangle<int> footswitch() const { return { 26 + (width - 52 - 132) / 2, height - 59, 132, 34 }; }
    juce::Rectangle<int> inputTrim() const { return { width - 192, 4, 34, 28 }; }
    juce::Rectangle<int> oversamplingSlot() const { return { width - 82, 9, 74, 26 }; }
};

// Pumps the host's message loop (which also runs the plug-in's timers and X events) until the
// condition holds or two seconds pass; a loaded machine may need more than a few ticks.
bool eventually (const std::function<bool()>& condition)
{
    for (int waited = 0; waited < 2000; waited += 25)
    {
        if (condition())
            return true;
        pumpMessages (25);
    }
    return condition();
}

bool closeTo (juce::Colour a, juce::Colour b, int tolerance)
{
    return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance
           && std::abs (a.getBlue() - b.getBlue()) <= tolerance;
}

class EditorHost : public testing::TestWithParam<BuiltDeliverable>
{
protected:
    void SetUp() override
    {
        if (! hasDisplay())
            GTEST_SKIP() << "no X display (run under xvfb-run)";

        // ctest runs test processes side by side on one virtual display: one editor window at a
        // time, so that no other window covers the pixels read here. The lock goes with the
        // fixture, after the editor and the plug-in.
        displayLock.enter();

        plugin = loadPlugin (GetParam());
        ASSERT_NE (plugin, nullptr);
        ASSERT_TRUE (plugin->hasEditor());
        editor.reset (plugin->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        initialWidth = editor->getWidth();
        initialHeight = editor->getHeight();
    }

    void TearDown() override
    {
        editor.reset(); // before the plug-in, as a host closes its window first
        pumpMessages (30);
        plugin.reset();
    }

    void show()
    {
        editor->setTopLeftPosition (0, 0);
        editor->addToDesktop (0);
        editor->setVisible (true);
        pumpMessages (300);
    }

    juce::InterProcessLock displayLock { "TesselEditorHostTestDisplay" };
    std::unique_ptr<juce::AudioPluginInstance> plugin;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    int initialWidth = 0, initialHeight = 0;
};
} // namespace

TEST_P (EditorHost, OpensAtItsInitialSizeAndResizesOnlyWithinItsLimits)
{
    // 420 wide below five knobs, else 520 x 540; 450 high without switches, 500 with them.
    const bool wide = initialWidth == 520;
    EXPECT_TRUE (initialWidth == 420 || wide) << initialWidth;
    if (wide)
        EXPECT_EQ (initialHeight, 540);
    else
        EXPECT_TRUE (initialHeight == 450 || initialHeight == 500) << initialHeight;

    show();
    ASSERT_NE (editor->getPeer(), nullptr);

    // Each resize makes a round trip through the window system between host and plug-in; give
    // it time to finish (longer on a busy machine) before the next one.
    editor->setSize (5000, 5000);
    pumpMessages (250);
    EXPECT_EQ (editor->getWidth(), 760);
    EXPECT_EQ (editor->getHeight(), 720);

    editor->setSize (10, 10);
    pumpMessages (250);
    EXPECT_EQ (editor->getWidth(), 360);
    EXPECT_EQ (editor->getHeight(), 420);

    editor->setSize (600, 600);
    pumpMessages (250);
    EXPECT_EQ (editor->getWidth(), 600);
    EXPECT_EQ (editor->getHeight(), 600);
}

TEST_P (EditorHost, ControlsAndParametersFollowEachOtherThroughTheBundle)
{
    show();
    XProbe x;
    ASSERT_TRUE (x.isOpen());
    const FaceGeometry face { editor->getWidth(), editor->getHeight() };
    const auto hostWindow = static_cast<Window> (reinterpret_cast<uintptr_t> (editor->getPeer()->getNativeHandle()));
    const Window window = x.findDeepestWindow (hostWindow, face.width, face.height);
    ASSERT_NE (window, 0u) << "the plug-in's window is not on the display";
    pumpMessages (150);

    // The oversampling selector is there exactly for the drive models: its slot shows more than
    // the plain header band.
    const juce::Colour header (0xff17171c);
    int marked = 0;
    const auto slot = face.oversamplingSlot();
    for (int py = slot.getY(); py < slot.getBottom(); py += 2)
        for (int px = slot.getX(); px < slot.getRight(); px += 2)
            marked += closeTo (x.pixel (window, px, py), header, 12) ? 0 : 1;
    if (isDriveModel (*plugin))
        EXPECT_GT (marked, 20);
    else
        EXPECT_EQ (marked, 0);

    // The footswitch's face, left of its caption: dark while engaged, lit when toggled.
    const auto foot = face.footswitch();
    const juce::Point<int> footFace (foot.getX() + 8, foot.getCentreY());
    const juce::Colour offColour (0xff1c1c20);
    EXPECT_TRUE (closeTo (x.pixel (window, footFace.x, footFace.y), offColour, 24))
        << x.pixel (window, footFace.x, footFace.y).toDisplayString (false);

    // A click on the footswitch bypasses the effect ...
    auto* bypass = findParameter (*plugin, "Bypass");
    ASSERT_NE (bypass, nullptr);
    EXPECT_LT (bypass->getValue(), 0.5f);
    const auto footLit = [&] { return ! closeTo (x.pixel (window, footFace.x, footFace.y), offColour, 40); };
    const auto footDark = [&] { return closeTo (x.pixel (window, footFace.x, footFace.y), offColour, 24); };
    x.press (window, foot.getCentreX(), foot.getCentreY());
    pumpMessages (40);
    x.release (window, foot.getCentreX(), foot.getCentreY());
    EXPECT_TRUE (eventually ([&] { return bypass->getValue() >= 0.5f; })) << "the footswitch did not reach the parameter";
    EXPECT_TRUE (eventually (footLit)) << "the footswitch does not show it is on";

    // ... and the host's automation brings it back.
    bypass->setValueNotifyingHost (0.0f);
    EXPECT_TRUE (eventually (footDark)) << x.pixel (window, footFace.x, footFace.y).toDisplayString (false);

    // Dragging the input trim up raises the input trim.
    auto* inputTrim = findParameter (*plugin, "Input Trim");
    ASSERT_NE (inputTrim, nullptr);
    const float before = inputTrim->getValue();
    const auto trim = face.inputTrim();
    x.press (window, trim.getCentreX(), trim.getCentreY());
    pumpMessages (30);
    for (int step = 1; step <= 6; ++step)
    {
        x.moveWithButtonDown (window, trim.getCentreX(), trim.getCentreY() - 10 * step);
        pumpMessages (20);
    }
    x.release (window, trim.getCentreX(), trim.getCentreY() - 60);
    EXPECT_TRUE (eventually ([&] { return inputTrim->getValue() > before + 0.05f; })) << "the trim did not reach the parameter";

    // The host moves the trim: at the top of its range the value arc reaches round to three
    // o'clock, at the bottom only the faint track is there.
    const juce::Point<int> threeOClock (trim.getCentreX() + 12, trim.getCentreY());
    inputTrim->setValueNotifyingHost (0.0f);
    pumpMessages (300);
    const auto low = x.pixel (window, threeOClock.x, threeOClock.y);
    inputTrim->setValueNotifyingHost (1.0f);
    EXPECT_TRUE (eventually ([&] { return ! closeTo (x.pixel (window, threeOClock.x, threeOClock.y), low, 30); }))
        << low.toDisplayString (false) << " " << x.pixel (window, threeOClock.x, threeOClock.y).toDisplayString (false);
}

INSTANTIATE_TEST_SUITE_P (Built, EditorHost, testing::ValuesIn (tsl::test::builtDeliverables), deliverableTestName);
