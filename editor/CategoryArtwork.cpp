/*
 * Draws a pedal body in two layers: an embedded texture recoloured for the category, then the
 * category's icon stamped over it. The category string becomes an index that picks the icon, the
 * texture variant and the highlight strength, while the base colour comes from the palette by the
 * same string. Recoloured textures stay in a process-wide cache that has no lock, so drawing
 * belongs on one thread. When no texture is available, a plain gradient in the base colour takes
 * its place.
 */
#include "editor/CategoryArtwork.h"

#include "editor/CategoryPalette.h"

#include <TesselArtwork.h>

#include <cmath>
#include <map>

namespace tsl::ui
{
namespace
{
    juce::Image decode (const char* data, int size)
    {
        // ImageCache identifies a picture by its data address, so loading an icon on every paint
        // reuses the decoded image while the cache still holds it. Data that does not decode gives
        // an invalid image.
        return juce::ImageCache::getFromMemory (data, size);
    }

    double luminance (juce::Colour p)
    {
        // The weights sum to 1, so white gives 1.0 and black 0.0.
        return (0.587 * p.getGreen() + 0.299 * p.getRed() + 0.114 * p.getBlue()) / 255.0;
    }
} // namespace

int categoryIndex (const juce::String& category)
{
    struct Row
    {
        const char* word;
        int index;
    };
    // The first match wins, so "Overdrive" must stand before "Drive", which it contains. The word
    // order is the same as in the palette's table; the texture cache relies on both tables
    // agreeing.
    static constexpr Row rows[] = { { "Overdrive", 3 }, { "Fuzz", 4 }, { "Flanger", 5 }, { "Chorus", 6 },
                                    { "Reverb", 7 },    { "Delay", 2 }, { "Distortion", 1 }, { "Drive", 1 } };

    for (const auto& row : rows)
        if (category.containsIgnoreCase (row.word))
            return row.index;

    return 0;
}

juce::Image loadEnclosureTexture (int layout, bool variant)
{
    using namespace TesselArtwork;
    switch (layout)
    {
        case 0: return decode (enclosure_0_jpg, enclosure_0_jpgSize);
        case 1: return variant ? decode (enclosure_1_variant_jpg, enclosure_1_variant_jpgSize)
                               : decode (enclosure_1_jpg, enclosure_1_jpgSize);
        case 2: return variant ? decode (enclosure_2_variant_jpg, enclosure_2_variant_jpgSize)
                               : decode (enclosure_2_jpg, enclosure_2_jpgSize);
        case 3: return decode (enclosure_3_jpg, enclosure_3_jpgSize);
        default: return {};
    }
}

juce::Image loadCategoryIcon (int index)
{
    using namespace TesselArtwork;
    switch (index)
    {
        case 1: return decode (icon_1_distortion_png, icon_1_distortion_pngSize);
        case 2: return decode (icon_2_delay_png, icon_2_delay_pngSize);
        case 3: return decode (icon_3_overdrive_png, icon_3_overdrive_pngSize);
        case 4: return decode (icon_4_fuzz_png, icon_4_fuzz_pngSize);
        case 5: return decode (icon_5_flanger_png, icon_5_flanger_pngSize);
        case 6: return decode (icon_6_chorus_png, icon_6_chorus_pngSize);
        case 7: return decode (icon_7_reverb_png, icon_7_reverb_pngSize);
        default: return {};
    }
}

juce::Image tintEnclosureTexture (const juce::Image& source, juce::Colour base, bool warm)
{
    if (! source.isValid())
        return {};

    const int w = source.getWidth();
    const int h = source.getHeight();
    const juce::Image::BitmapData in (source, juce::Image::BitmapData::readOnly);

    double sum = 0.0;
    int count = 0;
    // Every fourth pixel in each direction is enough for a mean, at about a sixteenth of the
    // reads.
    for (int y = 0; y < h; y += 4)
        for (int x = 0; x < w; x += 4)
        {
            sum += luminance (in.getPixelColour (x, y));
            ++count;
        }
    const double mean = count > 0 ? sum / count : 0.48;

    // Share of the positive relief that is added as white; at a relief of 0.2 it adds about 12
    // levels normally and 8 for warm bases.
    const double k = warm ? 0.16 : 0.24;
    const double baseChannels[3] = { static_cast<double> (base.getRed()), static_cast<double> (base.getGreen()),
                                     static_cast<double> (base.getBlue()) };

    // The pixels start uncleared, which is fine because the loops below write every one.
    juce::Image tinted (juce::Image::RGB, w, h, false);
    juce::Image::BitmapData out (tinted, juce::Image::BitmapData::writeOnly);

    for (int i = 0; i < h; ++i)
    {
        // Runs from 0 at the top row to 1 at the bottom, where the fade reaches 0.72. The glow
        // peaks 16% of the way down. A single row would otherwise divide by zero.
        const double e = h < 2 ? 0.0 : static_cast<double> (i) / (h - 1);
        const double fade = 1.0 - 0.28 * e;
        const double g = (e - 0.16) / 0.22;
        const double glow = 0.07 * std::exp (-g * g);

        for (int j = 0; j < w; ++j)
        {
            // Signed relief around the mean. With a mean of 0.5, a luminance of 0.6 gives 0.165,
            // which scales the base by about 1.15 before the glow and side falloff.
            const double m = (luminance (in.getPixelColour (j, i)) - mean) * 1.65;
            const double o = w < 2 ? 0.0 : 2.0 * j / (w - 1) - 1.0;
            const double t = (1.0 - 0.08 * o * o) * (0.92 * m + 1.0 + glow);
            const double u = m > 0.0 ? m * 255.0 * k : 0.0;

            double rgb[3];
            for (int c = 0; c < 3; ++c)
            {
                // The relief multiplies the base, keeping its hue, while the highlight adds
                // equally to all channels and so pulls towards white.
                double v = t * fade * baseChannels[c] + u;

                // The bevel: light catches the top edge and the left side, the bottom and right
                // edges fall into shadow.
                if (i == 0)
                    v += 34.0;
                else if (i == 1)
                    v += 16.0;
                else if (i == h - 1)
                    v *= 0.66;
                else if (i == h - 2)
                    v *= 0.82;

                // A separate chain from the row tests, so corners take both effects: the top left
                // gains 54, the bottom right is multiplied by 0.66 and then 0.72.
                if (j == 0)
                    v += 20.0;
                else if (j == w - 1)
                    v *= 0.72;

                // The clamp must come before the cast below, since converting an out-of-range
                // double to an 8-bit integer is undefined.
                rgb[c] = juce::jlimit (0.0, 255.0, v);
            }

            out.setPixelColour (j, i, juce::Colour (static_cast<juce::uint8> (rgb[0]), static_cast<juce::uint8> (rgb[1]),
                                                    static_cast<juce::uint8> (rgb[2])));
        }
    }

    return tinted;
}

juce::Image getTintedTexture (int layout, int index, const juce::String& category)
{
    // Shared by every editor in the process; filled lazily on the message thread and kept until
    // the library unloads, failed decodes included, so the recolouring runs once per key.
    static std::map<int, juce::Image> cache;

    // The index fills the low four bits, so layout 2 with index 5 gives 37. The category can stay
    // out of the key because categories with equal indices also have equal base colours.
    const int key = index | (layout << 4);
    if (const auto found = cache.find (key); found != cache.end())
        return found->second;

    const auto texture = loadEnclosureTexture (layout, index == 1 || index == 4);
    auto tinted = tintEnclosureTexture (texture, categoryColour (category), index == 3 || index == 4);
    // Image copies share their pixels, so drawing into a returned texture would change the cached
    // one too.
    cache.emplace (key, tinted);
    return tinted;
}

void drawCategoryArtwork (juce::Graphics& g, juce::Rectangle<float> bounds, float cornerSize, int layout,
                          const juce::String& category)
{
    const float x = bounds.getX(), y = bounds.getY(), w = bounds.getWidth(), h = bounds.getHeight();
    if (w <= 0.0f || h <= 0.0f)
        return;

    const int index = categoryIndex (category);
    const auto texture = getTintedTexture (layout, index, category);

    // Holds the rounded clip until the function returns, so the icon is cut by the same outline as
    // the body.
    juce::Graphics::ScopedSaveState bodyState (g);
    juce::Path outline;
    outline.addRoundedRectangle (bounds, cornerSize);
    g.reduceClipRegion (outline);

    if (texture.isValid())
    {
        // Images are composited with the context's current opacity; the caller may have left a
        // translucent colour set (the editor's drop shadow), which would dim the enclosure.
        g.setOpacity (1.0f);
        g.setImageResamplingQuality (juce::Graphics::mediumResamplingQuality);
        g.drawImage (texture, bounds, juce::RectanglePlacement::stretchToFit);
    }
    else
    {
        const auto base = categoryColour (category);
        g.setGradientFill (juce::ColourGradient (base, x, y, base.darker (0.28f), x, y + h, false));
        g.fillRect (bounds);
    }

    if (index == 0)
        return;

    const auto icon = loadCategoryIcon (index);
    if (! icon.isValid())
        return;

    const float scale = index == 2 ? 0.84f : 1.0f;
    const float shift = index == 7 ? 0.02f : 0.0f;
    float v = 0.0f, top = y + h * 0.5f, left = x + w * 0.5f;

    if (layout == 3 || layout == 0)
    {
        // The scale follows the clamp, so a delay icon can be smaller than 190. For layout 3 at
        // 300 by 500, v is 240 and the icon starts 30 from the left and 160 from the top.
        v = (layout == 3 ? 0.8f * juce::jmin (w, h) : juce::jlimit (190.0f, 290.0f, 1.28f * w)) * scale;
        top = y + 0.56f * h + 0.65f * shift * v - v * 0.5f;
        left = x + w * 0.5f - v * 0.5f;
    }
    else if (layout == 1 || layout == 2)
    {
        // The icon is confined to a left panel. At 400 by 100, v is 112 and the icon spans 74 to
        // 186 from the left, so the clip trims its last 10 units.
        const float panelWidth = juce::jmax (0.0f, juce::jmin (176.0f, w));
        g.reduceClipRegion (juce::Rectangle<int> (juce::roundToInt (x), juce::roundToInt (y),
                                                  juce::roundToInt (panelWidth), juce::roundToInt (h)));
        v = juce::jlimit (84.0f, 126.0f, 1.12f * h) * scale;
        top = y + 0.58f * h + 0.45f * shift * v - v * 0.5f;
        left = x + juce::jmin (130.0f, 0.74f * juce::jmin (176.0f, w)) - v * 0.5f;
    }

    juce::Graphics::ScopedSaveState iconState (g);
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);

    // The final argument fills the icon's alpha shape with the current colour, so the picture's
    // own colours play no part.
    const auto stamp = [&] (juce::Colour colour, float dx, float dy)
    {
        g.setColour (colour);
        g.drawImage (icon, { left + dx, top + dy, v, v }, juce::RectanglePlacement::centred, true);
    };

    // Raised glyphs (overdrive, fuzz) catch light below-right of a dark face; the others are
    // pressed in: a dark rim above-left, then a pale face.
    if (index == 3 || index == 4)
    {
        // The offset copy goes down first, so that the face lies over it and only its edge stands
        // clear.
        stamp (juce::Colours::white.withAlpha (0.30f), 1.1f, 1.1f);
        stamp (juce::Colours::black.withAlpha (0.36f), 0.0f, 0.0f);
    }
    else
    {
        const bool delay = index == 2;
        stamp (juce::Colours::black.withAlpha (delay ? 0.34f : 0.38f), -1.0f, -1.0f);
        stamp (juce::Colour (0xfff4f6fa).withAlpha (delay ? 0.28f : 0.34f), 0.0f, 0.0f);
    }
}
} // namespace tsl::ui
