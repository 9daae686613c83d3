// Generates the pedal artwork that the editor embeds: six enclosure textures (JPEG, only their
// brightness matters, the editor recolours them per category) and seven category icons (PNG,
// only their alpha matters, the editor stamps them into the enclosure).
//
// Usage: tessel_artwork_generator <output directory>
// Everything is procedural and seeded, so a run always reproduces the same pictures.

#include <juce_graphics/juce_graphics.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

namespace
{
constexpr float pi = 3.14159265358979f;

//==============================================================================
// Noise

float hash01 (int x, int y, int seed)
{
    auto h = static_cast<juce::uint32> (x) * 0x8da6b343u ^ static_cast<juce::uint32> (y) * 0xd8163841u
             ^ static_cast<juce::uint32> (seed) * 0xcb1ab31fu;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    return static_cast<float> (h & 0xffffffu) / static_cast<float> (0x1000000);
}

float smooth (float t) { return t * t * (3.0f - 2.0f * t); }

float valueNoise (float x, float y, int seed)
{
    const int ix = static_cast<int> (std::floor (x));
    const int iy = static_cast<int> (std::floor (y));
    const float fx = smooth (x - static_cast<float> (ix));
    const float fy = smooth (y - static_cast<float> (iy));
    const float a = hash01 (ix, iy, seed), b = hash01 (ix + 1, iy, seed);
    const float c = hash01 (ix, iy + 1, seed), d = hash01 (ix + 1, iy + 1, seed);
    return juce::jmap (fy, juce::jmap (fx, a, b), juce::jmap (fx, c, d)) * 2.0f - 1.0f;
}

// Fractal noise in [-1, 1] (roughly), octaves halving in size.
float fbm (float x, float y, int octaves, int seed)
{
    float sum = 0.0f, amplitude = 0.5f, norm = 0.0f;
    for (int o = 0; o < octaves; ++o)
    {
        sum += amplitude * valueNoise (x, y, seed + o * 101);
        norm += amplitude;
        x *= 2.03f;
        y *= 2.03f;
        amplitude *= 0.5f;
    }
    return sum / norm;
}

//==============================================================================
// Textures: a brightness field, written as a grey JPEG.

using Field = std::vector<float>;

bool writeJpeg (const Field& lum, int w, int h, const juce::File& file, float quality)
{
    juce::Image image (juce::Image::RGB, w, h, false);
    {
        juce::Image::BitmapData data (image, juce::Image::BitmapData::writeOnly);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
            {
                const auto v = static_cast<juce::uint8> (juce::jlimit (0.0f, 255.0f, lum[static_cast<size_t> (y * w + x)] * 255.0f + 0.5f));
                data.setPixelColour (x, y, juce::Colour (v, v, v));
            }
    }

    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::JPEGImageFormat jpeg;
    jpeg.setQuality (quality);
    return out.openedOk() && jpeg.writeImageToStream (image, out);
}

// Hammered paint: overlapping shallow dents (a jittered cell pattern, each cell a bowl around its
// centre), lit from the top left, with a faint mottle and powder-coat grain.
Field hammertone (int w, int h, float cell, int seed)
{
    Field height (static_cast<size_t> (w * h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            // Domain warp keeps the dents from lining up on the grid.
            const float wx = static_cast<float> (x) + 0.35f * cell * fbm (x / (2.7f * cell), y / (2.7f * cell), 3, seed + 7);
            const float wy = static_cast<float> (y) + 0.35f * cell * fbm (x / (2.7f * cell), y / (2.7f * cell), 3, seed + 9);
            const float gx = wx / cell, gy = wy / cell;
            const int cx = static_cast<int> (std::floor (gx)), cy = static_cast<int> (std::floor (gy));

            // Smooth minimum of the distances to the nearby dent centres: round bowls whose rims
            // blend into soft ridges instead of sharp cell edges.
            float sum = 0.0f;
            for (int j = -2; j <= 2; ++j)
                for (int i = -2; i <= 2; ++i)
                {
                    const int nx = cx + i, ny = cy + j;
                    const float px = static_cast<float> (nx) + hash01 (nx, ny, seed);
                    const float py = static_cast<float> (ny) + hash01 (nx, ny, seed + 1);
                    const float weight = 0.6f + 0.4f * hash01 (nx, ny, seed + 2);
                    const float d2 = (gx - px) * (gx - px) + (gy - py) * (gy - py);
                    sum += weight * std::exp (-5.0f * d2);
                }

            height[static_cast<size_t> (y * w + x)] = -std::log (juce::jmax (sum, 1.0e-12f)) / 5.0f * cell;
        }

    Field lum (height.size());
    const float lx = -0.55f, ly = -0.65f, lz = 0.52f; // light from the upper left
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            const auto at = [&] (int px, int py)
            { return height[static_cast<size_t> (juce::jlimit (0, h - 1, py) * w + juce::jlimit (0, w - 1, px))]; };
            const float dx = (at (x + 1, y) - at (x - 1, y)) * 0.5f;
            const float dy = (at (x, y + 1) - at (x, y - 1)) * 0.5f;
            const float nz = 1.0f / std::sqrt (dx * dx * 0.09f + dy * dy * 0.09f + 1.0f);
            const float nx = -dx * 0.3f * nz, ny = -dy * 0.3f * nz;
            const float diffuse = nx * lx + ny * ly + nz * lz;
            const float specular = std::pow (juce::jmax (0.0f, diffuse), 18.0f);

            const float mottle = 0.025f * fbm (x / 180.0f, y / 180.0f, 4, seed + 21);
            const float grain = 0.018f * (hash01 (x, y, seed + 31) - 0.5f);
            lum[static_cast<size_t> (y * w + x)] = 0.3f + 0.36f * diffuse + 0.05f * specular + mottle + grain;
        }
    return lum;
}

// Brushed metal: long horizontal streaks at several scales over a fine grain.
Field brushed (int w, int h, int seed)
{
    Field lum (static_cast<size_t> (w * h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            const float fx = static_cast<float> (x), fy = static_cast<float> (y);
            const float coarse = fbm (fx / 420.0f, fy / 2.2f, 3, seed);
            const float fine = fbm (fx / 60.0f, fy / 0.9f, 2, seed + 11);
            const float band = fbm (fx / 900.0f, fy / 60.0f, 2, seed + 17);
            const float grain = hash01 (x, y, seed + 23) - 0.5f;
            lum[static_cast<size_t> (y * w + x)] = 0.5f + 0.05f * coarse + 0.035f * fine + 0.03f * band + 0.02f * grain;
        }
    return lum;
}

//==============================================================================
// Icons: white shapes whose alpha is the mask.

constexpr int iconSize = 768;
constexpr float centre = iconSize * 0.5f;

juce::PathStrokeType roundStroke (float width)
{
    return { width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded };
}

// A wave y = f(t) for t in [0, 1], drawn across [x0, x1] around centre line cy with amplitude a.
juce::Path wavePath (float x0, float x1, float cy, float a, const std::function<float (float)>& f, int steps = 400)
{
    juce::Path p;
    for (int i = 0; i <= steps; ++i)
    {
        const float t = static_cast<float> (i) / static_cast<float> (steps);
        const juce::Point<float> point (x0 + (x1 - x0) * t, cy - a * f (t));
        if (i == 0)
            p.startNewSubPath (point);
        else
            p.lineTo (point);
    }
    return p;
}

void ring (juce::Graphics& g)
{
    juce::Path p;
    p.addEllipse (centre - 330.0f, centre - 330.0f, 660.0f, 660.0f);
    g.strokePath (p, juce::PathStrokeType (30.0f));
    juce::Path inner;
    inner.addEllipse (centre - 292.0f, centre - 292.0f, 584.0f, 584.0f);
    g.strokePath (inner, juce::PathStrokeType (8.0f));
}

// Distortion: a lightning bolt through a hard-clipped wave, with a gap cut around the bolt so
// the two do not merge into one blob.
void drawDistortion (juce::Graphics& g)
{
    juce::Path bolt;
    bolt.startNewSubPath (430.0f, 118.0f);
    bolt.lineTo (268.0f, 408.0f);
    bolt.lineTo (372.0f, 408.0f);
    bolt.lineTo (318.0f, 650.0f);
    bolt.lineTo (512.0f, 332.0f);
    bolt.lineTo (402.0f, 332.0f);
    bolt.lineTo (470.0f, 118.0f);
    bolt.closeSubPath();

    juce::Image wave (juce::Image::ARGB, iconSize, iconSize, true);
    {
        juce::Graphics w (wave);
        w.setColour (juce::Colours::white);
        const auto clipped = [] (float t) { return juce::jlimit (-1.0f, 1.0f, 3.2f * std::sin (2.0f * pi * 2.0f * t)); };
        w.strokePath (wavePath (150.0f, 618.0f, centre, 100.0f, clipped, 1200),
                      juce::PathStrokeType (26.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
    }

    juce::Image gap (juce::Image::SingleChannel, iconSize, iconSize, true);
    {
        juce::Graphics m (gap);
        m.setColour (juce::Colours::white);
        m.fillPath (bolt);
        m.strokePath (bolt, juce::PathStrokeType (44.0f, juce::PathStrokeType::mitered));
    }

    {
        juce::Image::BitmapData w (wave, juce::Image::BitmapData::readWrite);
        const juce::Image::BitmapData m (gap, juce::Image::BitmapData::readOnly);
        for (int y = 0; y < iconSize; ++y)
            for (int x = 0; x < iconSize; ++x)
            {
                const float keep = 1.0f - m.getPixelColour (x, y).getFloatAlpha();
                const float alpha = w.getPixelColour (x, y).getFloatAlpha() * keep;
                w.setPixelColour (x, y, juce::Colours::white.withAlpha (alpha));
            }
    }

    ring (g);
    g.drawImageAt (wave, 0, 0);
    g.fillPath (bolt);
}

// Delay: one blip followed by its fading repeats.
void drawDelay (juce::Graphics& g)
{
    ring (g);
    const float amplitudes[] = { 1.0f, 0.68f, 0.46f, 0.3f };
    const float x0 = 150.0f, pitch = 122.0f, blip = 84.0f, cy = centre + 30.0f;

    juce::Path baseline;
    baseline.startNewSubPath (x0 - 10.0f, cy);
    for (int i = 0; i < 4; ++i)
    {
        const float start = x0 + pitch * static_cast<float> (i);
        baseline.lineTo (start, cy);
        const float a = 150.0f * amplitudes[i];
        for (int s = 1; s <= 80; ++s)
        {
            const float t = static_cast<float> (s) / 80.0f;
            baseline.lineTo (start + blip * t, cy - a * std::sin (2.0f * pi * t));
        }
    }
    baseline.lineTo (x0 + pitch * 4.0f - 10.0f, cy);
    g.strokePath (baseline, roundStroke (24.0f));

    // The repeat markers: dots under each echo, fading with it.
    for (int i = 0; i < 4; ++i)
    {
        const float x = x0 + pitch * static_cast<float> (i) + blip * 0.5f;
        g.setColour (juce::Colours::white.withAlpha (juce::jmax (0.45f, amplitudes[i])));
        g.fillEllipse (x - 15.0f, cy + 170.0f - 15.0f, 30.0f, 30.0f);
    }
    g.setColour (juce::Colours::white);
}

// Overdrive: a sine pushed softly into saturation, rounded shoulders.
void drawOverdrive (juce::Graphics& g)
{
    ring (g);
    const auto soft = [] (float t) { return std::tanh (2.2f * std::sin (2.0f * pi * 2.0f * t)) / std::tanh (2.2f); };
    g.strokePath (wavePath (150.0f, 618.0f, centre, 150.0f, soft), roundStroke (40.0f));
    // A thin trace of the clean sine it came from.
    const auto clean = [] (float t) { return std::sin (2.0f * pi * 2.0f * t); };
    g.setColour (juce::Colours::white.withAlpha (0.55f));
    g.strokePath (wavePath (150.0f, 618.0f, centre, 215.0f, clean), roundStroke (12.0f));
    g.setColour (juce::Colours::white);
}

// Fuzz: a spiky ball around a square-wave core.
void drawFuzz (juce::Graphics& g)
{
    juce::Path ball;
    const int spikes = 36;
    for (int i = 0; i < spikes * 2; ++i)
    {
        const float angle = pi * static_cast<float> (i) / static_cast<float> (spikes);
        const float jitter = 0.86f + 0.14f * hash01 (i, 3, 77);
        const float radius = (i % 2 == 0) ? 338.0f * jitter : 258.0f;
        const juce::Point<float> p (centre + radius * std::sin (angle), centre - radius * std::cos (angle));
        if (i == 0)
            ball.startNewSubPath (p);
        else
            ball.lineTo (p);
    }
    ball.closeSubPath();
    ball.setUsingNonZeroWinding (false);
    ball.addEllipse (centre - 214.0f, centre - 214.0f, 428.0f, 428.0f); // hollow centre
    g.fillPath (ball);

    const auto square = [] (float t) { return std::sin (2.0f * pi * 2.0f * t) >= 0.0f ? 1.0f : -1.0f; };
    g.strokePath (wavePath (224.0f, 544.0f, centre, 78.0f, square, 2000),
                  juce::PathStrokeType (28.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::square));
}

// Flanger: a jet-like sweep, the wave's pitch rising and falling as the comb moves.
void drawFlanger (juce::Graphics& g)
{
    ring (g);
    const auto sweep = [] (float t)
    {
        const float phase = 2.0f * pi * (1.5f * t + 2.6f * t * t * (1.0f - t) * 2.2f);
        return std::sin (phase) * (0.35f + 0.65f * std::sin (pi * t));
    };
    g.strokePath (wavePath (140.0f, 628.0f, centre + 8.0f, 170.0f, sweep, 1200), roundStroke (26.0f));

    // The swoosh over it.
    juce::Path swoosh;
    swoosh.startNewSubPath (170.0f, 250.0f);
    swoosh.cubicTo (300.0f, 150.0f, 470.0f, 150.0f, 600.0f, 230.0f);
    g.strokePath (swoosh, roundStroke (20.0f));
    juce::Path swoosh2;
    swoosh2.startNewSubPath (230.0f, 212.0f);
    swoosh2.cubicTo (330.0f, 160.0f, 450.0f, 160.0f, 540.0f, 200.0f);
    g.setColour (juce::Colours::white.withAlpha (0.6f));
    g.strokePath (swoosh2, roundStroke (10.0f));
    g.setColour (juce::Colours::white);
}

// Chorus: three voices of one wave, slightly detuned against each other.
void drawChorus (juce::Graphics& g)
{
    ring (g);
    const float widths[] = { 30.0f, 18.0f, 12.0f };
    const float alphas[] = { 1.0f, 0.75f, 0.55f };
    const float shifts[] = { 0.0f, 0.09f, -0.11f };
    const float stretch[] = { 1.0f, 1.08f, 0.93f };
    for (int v = 2; v >= 0; --v)
    {
        const auto wave = [&] (float t) { return std::sin (2.0f * pi * (2.0f * t * stretch[v] + shifts[v])); };
        g.setColour (juce::Colours::white.withAlpha (alphas[v]));
        g.strokePath (wavePath (150.0f, 618.0f, centre, 150.0f, wave), roundStroke (widths[v]));
    }
    g.setColour (juce::Colours::white);
}

// Reverb: a source and the reflections spreading out from it, fading as they go.
void drawReverb (juce::Graphics& g)
{
    g.fillEllipse (centre - 52.0f, centre - 52.0f, 104.0f, 104.0f);
    const float radii[] = { 120.0f, 190.0f, 262.0f, 336.0f };
    const float widths[] = { 28.0f, 24.0f, 19.0f, 15.0f };
    const float alphas[] = { 1.0f, 0.82f, 0.64f, 0.48f };
    for (int i = 0; i < 4; ++i)
    {
        g.setColour (juce::Colours::white.withAlpha (alphas[i]));
        // Two arcs facing left and right, like sound leaving the source both ways.
        for (const float side : { 0.0f, pi })
        {
            juce::Path arc;
            arc.addCentredArc (centre, centre, radii[i], radii[i], side, 0.28f * pi, 0.72f * pi, true);
            g.strokePath (arc, roundStroke (widths[i]));
        }
    }
    g.setColour (juce::Colours::white);
}

bool writeIcon (const juce::File& file, const std::function<void (juce::Graphics&)>& draw)
{
    juce::Image image (juce::Image::ARGB, iconSize, iconSize, true);
    {
        juce::Graphics g (image);
        g.setColour (juce::Colours::white);
        draw (g);
    }
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat png;
    return out.openedOk() && png.writeImageToStream (image, out);
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: %s <output directory>\n", argv[0]);
        return 2;
    }

    const juce::File dir = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]);
    dir.createDirectory();

    struct Texture
    {
        const char* name;
        int w, h;
        std::function<Field (int, int)> make;
    };
    const Texture textures[] = {
        { "enclosure_0.jpg", 408, 1040, [] (int w, int h) { return hammertone (w, h, 22.0f, 1); } },
        { "enclosure_1.jpg", 1800, 256, [] (int w, int h) { return brushed (w, h, 2); } },
        { "enclosure_1_variant.jpg", 1800, 256, [] (int w, int h) { return hammertone (w, h, 18.0f, 3); } },
        { "enclosure_2.jpg", 1800, 440, [] (int w, int h) { return brushed (w, h, 4); } },
        { "enclosure_2_variant.jpg", 1800, 440, [] (int w, int h) { return hammertone (w, h, 22.0f, 5); } },
        { "enclosure_3.jpg", 960, 960, [] (int w, int h) { return hammertone (w, h, 30.0f, 6); } },
    };

    bool ok = true;
    for (const auto& t : textures)
        ok = writeJpeg (t.make (t.w, t.h), t.w, t.h, dir.getChildFile (t.name), 0.86f) && ok;

    ok = writeIcon (dir.getChildFile ("icon_1_distortion.png"), drawDistortion) && ok;
    ok = writeIcon (dir.getChildFile ("icon_2_delay.png"), drawDelay) && ok;
    ok = writeIcon (dir.getChildFile ("icon_3_overdrive.png"), drawOverdrive) && ok;
    ok = writeIcon (dir.getChildFile ("icon_4_fuzz.png"), drawFuzz) && ok;
    ok = writeIcon (dir.getChildFile ("icon_5_flanger.png"), drawFlanger) && ok;
    ok = writeIcon (dir.getChildFile ("icon_6_chorus.png"), drawChorus) && ok;
    ok = writeIcon (dir.getChildFile ("icon_7_reverb.png"), drawReverb) && ok;

    if (! ok)
        std::fprintf (stderr, "could not write every picture into %s\n", dir.getFullPathName().toRawUTF8());
    return ok ? 0 : 1;
}
