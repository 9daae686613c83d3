/*
 * Checks the artwork behind the pedal faces from the bottom up: a category text gives an index, a
 * layout and variant give an enclosure texture, the index gives an icon, and the texture is tinted
 * and drawn with the icon on top. The tint tests use small synthetic images with known levels. The
 * drawing tests render into an off-screen canvas and compare it with the tinted texture drawn
 * alone, allowing small differences in level.
 */
#include "editor/CategoryArtwork.h"
#include "editor/CategoryPalette.h"

#include <gtest/gtest.h>

using namespace tsl::ui;

namespace
{
// The false argument leaves the new image uncleared, so the fill has to cover all of it before any
// pixel is read.
juce::Image uniformGrey (int w, int h, juce::uint8 level)
{
    juce::Image image (juce::Image::RGB, w, h, false);
    image.clear (image.getBounds(), juce::Colour (level, level, level));
    return image;
}

// With an opaque fill, a pixel that no drawing touched still equals the fill exactly.
juce::Image paintedCanvas (int w, int h, juce::Colour fill)
{
    juce::Image image (juce::Image::ARGB, w, h, false);
    image.clear (image.getBounds(), fill);
    return image;
}

// The comparison is exact and includes alpha, so a change of a single level counts.
int countPixelsUnlike (const juce::Image& image, juce::Colour colour)
{
    int n = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            n += image.getPixelAt (x, y) != colour ? 1 : 0;
    return n;
}
} // namespace

// Words are tried in a fixed order that follows neither the text nor the index: "Delay + Fuzz"
// gives 4 although Delay stands first, and "reverb and delay" gives 7, not 2. Overdrive has to be
// tried before Drive, which it contains, or it would give 1. A text without a known word gives 0.
TEST (Artwork, CategoryIndexMatchesWordsInOrder)
{
    const std::pair<const char*, int> cases[] = {
        { "Distortion", 1 }, { "Delay / Echo", 2 }, { "Overdrive", 3 }, { "Fuzz / Boost", 4 },
        { "Flanger", 5 },    { "Chorus / Ensemble", 6 }, { "Reverb", 7 }, { "Drive", 1 },
        { "OVERDRIVE", 3 },  { "reverb and delay", 7 }, { "Delay + Fuzz", 4 }, { "", 0 }, { "Synth", 0 },
    };
    for (const auto& [category, index] : cases)
        EXPECT_EQ (categoryIndex (category), index) << category;
}

TEST (Artwork, EmbeddedPicturesDecodeAtTheirSizes)
{
    const struct
    {
        int layout;
        bool variant;
        int w, h;
    } textures[] = { { 0, false, 408, 1040 }, { 1, false, 1800, 256 }, { 1, true, 1800, 256 },
                     { 2, false, 1800, 440 }, { 2, true, 1800, 440 },  { 3, false, 960, 960 } };
    for (const auto& t : textures)
    {
        const auto image = loadEnclosureTexture (t.layout, t.variant);
        // ASSERT ends the whole test here, so the size checks never read a picture that failed to
        // load.
        ASSERT_TRUE (image.isValid()) << t.layout << (t.variant ? " variant" : "");
        EXPECT_EQ (image.getWidth(), t.w);
        EXPECT_EQ (image.getHeight(), t.h);
    }
    EXPECT_FALSE (loadEnclosureTexture (4, false).isValid());
    // Both pictures have the same size, so only their pixels can show that the variant flag
    // selects a different one.
    EXPECT_NE (loadEnclosureTexture (1, true).getPixelAt (5, 5), loadEnclosureTexture (1, false).getPixelAt (5, 5));

    // These are the indices categoryIndex gives for known words; 0 and 8, just outside the range,
    // must yield no icon.
    for (int index = 1; index <= 7; ++index)
    {
        const auto icon = loadCategoryIcon (index);
        ASSERT_TRUE (icon.isValid()) << index;
        EXPECT_EQ (icon.getWidth(), 768);
        EXPECT_EQ (icon.getHeight(), 768);
        EXPECT_TRUE (icon.hasAlphaChannel());
        // A glyph: transparent corners, something solid in the middle band.
        EXPECT_EQ (icon.getPixelAt (2, 2).getAlpha(), 0) << index;
        // Every third pixel of the middle row makes 256 samples. More than 4 must be nearly
        // opaque, which thin strokes pass and a blank or faint picture fails.
        int solid = 0;
        for (int x = 0; x < 768; x += 3)
            solid += icon.getPixelAt (x, 384).getAlpha() > 200 ? 1 : 0;
        EXPECT_GT (solid, 4) << index;
    }
    EXPECT_FALSE (loadCategoryIcon (0).isValid());
    EXPECT_FALSE (loadCategoryIcon (8).isValid());
}

TEST (Artwork, TintOfAFlatTextureShowsTheBevelAndTheBaseColour)
{
    // Red 70, green 179 and blue 75: at the 0.86 shading of the centre they become about 60, 154
    // and 64.5.
    const juce::Colour base (0xff46b34b);
    // Odd sizes give an exact middle pixel, (200, 100).
    const int w = 401, h = 201;
    const auto tinted = tintEnclosureTexture (uniformGrey (w, h, 128), base, false);
    ASSERT_TRUE (tinted.isValid());
    EXPECT_EQ (tinted.getWidth(), w);
    EXPECT_EQ (tinted.getHeight(), h);
    EXPECT_FALSE (tinted.hasAlphaChannel());

    // A flat texture has no relief: the middle of the face is the base colour, shaded by the
    // soft top glow and the fade towards the bottom.
    const auto centre = tinted.getPixelAt (w / 2, h / 2);
    EXPECT_NEAR (centre.getRed(), base.getRed() * 0.86, 2.0);
    EXPECT_NEAR (centre.getGreen(), base.getGreen() * 0.86, 2.0);
    EXPECT_NEAR (centre.getBlue(), base.getBlue() * 0.86, 2.0);

    // The top edge catches light: the first row is 34 levels above the one its shading would
    // give (measured against the third row, whose shading differs by about one level), the
    // second row 16 levels.
    const int mid = w / 2;
    EXPECT_NEAR (tinted.getPixelAt (mid, 0).getGreen() - tinted.getPixelAt (mid, 2).getGreen(), 34, 2);
    EXPECT_NEAR (tinted.getPixelAt (mid, 1).getGreen() - tinted.getPixelAt (mid, 2).getGreen(), 16, 2);
    // The bottom rows and the right column fall into shadow, the left column is lit.
    const double nearBottom = tinted.getPixelAt (mid, h - 3).getGreen();
    // Shadows are checked as ratios and lit edges as differences. If the reference row were at
    // 100, the last row would be near 66 and the one above it near 82. The reference is a double
    // because integer division would cut these ratios to 0.
    EXPECT_NEAR (tinted.getPixelAt (mid, h - 1).getGreen() / nearBottom, 0.66, 0.03);
    EXPECT_NEAR (tinted.getPixelAt (mid, h - 2).getGreen() / nearBottom, 0.82, 0.03);
    // Each edge column is compared with its neighbour in the same row, so the shading from top to
    // bottom cancels out.
    const double nearRight = tinted.getPixelAt (w - 2, h / 2).getGreen();
    EXPECT_NEAR (tinted.getPixelAt (w - 1, h / 2).getGreen() / nearRight, 0.72, 0.03);
    EXPECT_NEAR (tinted.getPixelAt (0, h / 2).getGreen() - tinted.getPixelAt (1, h / 2).getGreen(), 20, 2);
}

TEST (Artwork, TintFollowsTheReliefAndWarmBasesGetSofterHighlights)
{
    // Two stripes, one brighter and one darker than the mean: the bright one gets the base
    // colour lifted plus a grey highlight, the dark one only a darker base colour.
    juce::Image source (juce::Image::RGB, 40, 40, false);
    // The stripes are 153 and 102 and equally wide, so the mean is 127.5 and each lies 25.5 from
    // it.
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x)
            source.setPixelAt (x, y, x < 20 ? juce::Colour (0xff999999) : juce::Colour (0xff666666));

    const juce::Colour base (0xff4b46b3);
    const auto cold = tintEnclosureTexture (source, base, false);
    const auto warm = tintEnclosureTexture (source, base, true);
    // Both samples sit mid-stripe, away from the step at x 20 and from the bevelled edges.
    const auto bright = cold.getPixelAt (10, 20), dark = cold.getPixelAt (30, 20);
    EXPECT_GT (bright.getRed(), dark.getRed() + 20);
    EXPECT_GT (bright.getBlue(), dark.getBlue() + 40);
    EXPECT_GT (dark.getBlue(), dark.getRed()) << "the dark side keeps the base hue";
    EXPECT_LT (warm.getPixelAt (10, 20).getRed(), bright.getRed()) << "weaker highlight on warm bases";
    EXPECT_EQ (warm.getPixelAt (30, 20), dark) << "no highlight below the mean either way";

    EXPECT_FALSE (tintEnclosureTexture ({}, base, false).isValid());
}

TEST (Artwork, TintedTexturesAreSharedPerLayoutAndCategory)
{
    const auto a = getTintedTexture (3, 6, "Chorus / Ensemble");
    const auto b = getTintedTexture (3, 6, "Chorus / Ensemble");
    const auto other = getTintedTexture (3, 7, "Reverb");
    ASSERT_TRUE (a.isValid());
    // Image's == asks whether both share the same pixel data, so two separate recolourings would
    // be unequal even with identical colours.
    EXPECT_TRUE (a == b) << "the same pixels, not a second recolouring";
    EXPECT_FALSE (a == other);
    EXPECT_EQ (a.getWidth(), 960);
    EXPECT_FALSE (getTintedTexture (9, 1, "Distortion").isValid());
}

TEST (Artwork, DrawsTheTintedBodyWithTheIconStampedIn)
{
    const juce::Colour background (0xff000000);
    for (const char* category : { "Reverb", "Fuzz / Boost", "Delay / Echo", "Synth" })
    {
        SCOPED_TRACE (category);
        // The body spans x 10 to 290 and y 10 to 310. With radius 14 the corner arc is centred on
        // (24, 24), so pixel (11, 11), about 17.7 away, is inside the rectangle but outside the
        // rounded body.
        auto canvas = paintedCanvas (300, 320, background);
        {
            juce::Graphics g (canvas);
            g.setColour (juce::Colours::black.withAlpha (0.55f)); // a caller's translucent colour must not dim it
            drawCategoryArtwork (g, { 10.0f, 10.0f, 280.0f, 300.0f }, 14.0f, 3, category);
        }
        // The rounded corner stays clear, the body carries the category's hue.
        EXPECT_EQ (canvas.getPixelAt (11, 11), background);
        const auto base = categoryColour (category);
        // Averages a patch of 10 by 10 pixels, hence the division by 100, to even out the texture.
        // It lies left of x 40, where the icon comparison starts.
        double r = 0, g = 0, b = 0;
        for (int y = 100; y < 110; ++y)
            for (int x = 14; x < 24; ++x)
            {
                const auto p = canvas.getPixelAt (x, y);
                r += p.getRed();
                g += p.getGreen();
                b += p.getBlue();
            }
        const auto average = juce::Colour ((juce::uint8) (r / 100), (juce::uint8) (g / 100), (juce::uint8) (b / 100));
        // Hue means little for a near-grey: the fallback colour 0xff3a3a3c has a saturation of
        // 2/60, about 0.03, and skips this check.
        if (base.getSaturation() > 0.1f)
            EXPECT_NEAR (average.getHue(), base.getHue(), 0.03f);
        EXPECT_NEAR (average.getBrightness(), base.getBrightness(), 0.2f);

        // The icon shows up as pixels that differ from the same place without it: compare the
        // middle of the body with the plain tinted texture drawn alone.
        auto plain = paintedCanvas (300, 320, background);
        {
            // A new Graphics draws at full opacity, so for "Synth" the match with this picture
            // also shows that the caller's translucent colour had no effect.
            juce::Graphics g (plain);
            g.drawImage (getTintedTexture (3, categoryIndex (category), category), { 10.0f, 10.0f, 280.0f, 300.0f });
        }
        // Every second pixel of a 220 by 240 area makes 13200 samples, so 300 is a little over 2
        // %. The area avoids the rounded corners, which the plain picture lacks.
        int differing = 0;
        for (int y = 60; y < 300; y += 2)
            for (int x = 40; x < 260; x += 2)
                differing += std::abs (canvas.getPixelAt (x, y).getGreen() - plain.getPixelAt (x, y).getGreen()) > 12 ? 1 : 0;
        if (categoryIndex (category) == 0)
            EXPECT_EQ (differing, 0) << "no icon for an unknown category";
        else
            EXPECT_GT (differing, 300) << "the icon is stamped in";
    }
}

TEST (Artwork, AnEmptyBodyDrawsNothing)
{
    // A colour other than black, so that stray black pixels would be counted too.
    const juce::Colour background (0xff203040);
    auto canvas = paintedCanvas (50, 50, background);
    {
        juce::Graphics g (canvas);
        // Zero width and negative height are tried separately, since either alone must stop the
        // drawing.
        drawCategoryArtwork (g, { 5.0f, 5.0f, 0.0f, 40.0f }, 14.0f, 3, "Reverb");
        drawCategoryArtwork (g, { 5.0f, 5.0f, 40.0f, -1.0f }, 14.0f, 3, "Reverb");
    }
    EXPECT_EQ (countPixelsUnlike (canvas, background), 0);
}

TEST (Artwork, OtherLayoutsPlaceTheIconOnTheLeftPanel)
{
    auto canvas = paintedCanvas (600, 120, juce::Colours::black);
    {
        juce::Graphics g (canvas);
        drawCategoryArtwork (g, { 0.0f, 0.0f, 600.0f, 120.0f }, 8.0f, 1, "Chorus / Ensemble");
    }
    auto plain = paintedCanvas (600, 120, juce::Colours::black);
    {
        juce::Graphics g (plain);
        g.drawImage (getTintedTexture (1, 6, "Chorus / Ensemble"), { 0.0f, 0.0f, 600.0f, 120.0f });
    }
    // The 10-pixel margin skips the corners of radius 8, which are rounded only in the first
    // canvas. What still differs is the icon, counted on either side of x 176.
    int left = 0, right = 0;
    for (int y = 10; y < 110; ++y)
        for (int x = 10; x < 590; ++x)
            if (std::abs (canvas.getPixelAt (x, y).getGreen() - plain.getPixelAt (x, y).getGreen()) > 12)
                (x < 176 ? left : right)++;
    EXPECT_GT (left, 100);
    EXPECT_EQ (right, 0) << "the icon is clipped to the 176-pixel panel";
}
