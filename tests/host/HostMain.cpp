#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <X11/Xlib.h>

namespace
{
// A bare virtual display has no window manager, so some window-manager atoms and requests fail;
// a real host shrugs those off, and so does this one.
int lenientXErrorHandler (Display*, XErrorEvent*) { return 0; }
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    XSetErrorHandler (lenientXErrorHandler);
    ::testing::InitGoogleTest (&argc, argv);
    return RUN_ALL_TESTS();
}
