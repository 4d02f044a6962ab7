/*
 * Draws the application's images with JUCE. Each public Paint function fills a width-by-height
 * area of a juce::Graphics, placing every shape and text by fractions of that size, so one
 * function serves any output size. The theme colours are shared constants. FmWave builds the
 * frequency-modulated wave paths of the about screen and the app icon, and StrokeGlowing draws the
 * about screen's waves with a faded glow. Fonts come from the typefaces in the caller's Faces.
 */
#include "Artwork.h"

#include <cmath>

namespace artwork {

namespace {

using juce::Colour;
using juce::ColourGradient;
using juce::Rectangle;

// The theme's colours (see the application's look and feel).
const Colour kAccentBlue{0xFF0060D4};
const Colour kLightBlue{0xFF358FFF};
const Colour kDeepTeal{0xFF00161D};
const Colour kHighlightOrange{0xFFD48600};
const Colour kMint{0xFF01CC70};
const Colour kText{0xFFB3B3B3};
// One colour per bank; PaintBankPad picks from it by the bank number's two low bits.
const Colour kBankColours[4] = {Colour{0xFF358FFF}, Colour{0xFF6DD400}, Colour{0xFFF7B500},
                                Colour{0xFFFF6A5E}};

constexpr float kTwoPi = juce::MathConstants<float>::twoPi;

// A font of the given typeface and height, with extra kerning as a fraction of that height.
juce::Font FontOf(const juce::Typeface::Ptr& face, float height, float kerning = 0.0f) {
  return juce::Font(face).withHeight(height).withExtraKerningFactor(kerning);
}

// A frequency-modulated wave across [x0, x1] around the centre line y.
juce::Path FmWave(float x0, float x1, float y, float amplitude, float cycles, float ratio,
                  float index, float phase) {
  juce::Path path;
  // The 601 points run i from 0 to 600, so t reaches exactly 1 and the path ends at x1.
  const int steps = 600;
  for (int i = 0; i <= steps; ++i) {
    const float t = static_cast<float>(i) / steps;
    const float x = x0 + (x1 - x0) * t;
    // cycles sets how many carrier periods span the width; ratio and index set the modulating
    // sine's relative frequency and depth.
    const float carrier = kTwoPi * cycles * t + phase;
    const float value = std::sin(carrier + index * std::sin(carrier * ratio));
    // The envelope fades the wave in and out towards both ends.
    const float envelope = std::sin(juce::MathConstants<float>::pi * t);
    // Subtracting moves positive values upward, since JUCE's y grows downward. Example: at t = 0.5
    // the envelope is 1 and the wave swings by the full amplitude; at both ends the envelope is 0
    // and the path meets the centre line.
    const float py = y - amplitude * envelope * value;
    if (i == 0)
      path.startNewSubPath(x, py);
    else
      path.lineTo(x, py);
  }
  return path;
}

// Strokes the path with a glow, fading out towards its left and right ends.
void StrokeGlowing(juce::Graphics& g, const juce::Path& path, Colour colour, float width) {
  const juce::Rectangle<float> bounds = path.getBounds();
  // A horizontal gradient across the path's bounds: transparent at both ends, full colour from 30%
  // to 70% of the width.
  const auto fade = [&bounds](Colour c) {
    ColourGradient gradient(c.withAlpha(0.0f), bounds.getX(), 0.0f, c.withAlpha(0.0f),
                            bounds.getRight(), 0.0f, false);
    gradient.addColour(0.3, c);
    gradient.addColour(0.7, c);
    return gradient;
  };
  // A wide, faint stroke (four times the width, 18% of the alpha) goes down first, then the
  // full-strength line is drawn on top of it.
  g.setGradientFill(fade(colour.withMultipliedAlpha(0.18f)));
  g.strokePath(path, juce::PathStrokeType(width * 4.0f, juce::PathStrokeType::curved,
                                          juce::PathStrokeType::rounded));
  g.setGradientFill(fade(colour));
  g.strokePath(path, juce::PathStrokeType(width, juce::PathStrokeType::curved,
                                          juce::PathStrokeType::rounded));
}

}  // namespace

void PaintAbout(juce::Graphics& g, const Faces& faces, float width, float height) {
  // A top-to-bottom gradient with the deep teal added at 45% of the height.
  ColourGradient background(Colour{0xFF003241}, 0.0f, 0.0f, Colour{0xFF000B0F}, 0.0f, height,
                            false);
  background.addColour(0.45, kDeepTeal);
  g.setGradientFill(background);
  g.fillAll();

  // A soft blue light behind the waves.
  ColourGradient glow(kAccentBlue.withAlpha(0.45f), width * 0.68f, height * 0.52f,
                      kAccentBlue.withAlpha(0.0f), width * 0.68f + width * 0.45f, height * 0.52f,
                      true);
  // Radial (last argument true) around (0.68 w, 0.52 h), fading out over 0.45 w.
  g.setGradientFill(glow);
  g.fillRect(0.0f, 0.0f, width, height);

  // Six voices of modulated waves, one per operator, in the accent colours.
  const float waveY = height * 0.71f;
  // Wave i runs from light blue (i = 0) to mint (i = 5) while its alpha drops from 0.75 to 0.35.
  // The centres spread evenly: (i − 2.5) × 0.012 h gives −0.03 h to +0.03 h. Amplitude and index
  // fall while cycles and ratio grow with i, so no two lines coincide.
  for (int i = 0; i < 6; ++i) {
    const float fi = static_cast<float>(i);
    const Colour colour =
        kLightBlue.interpolatedWith(kMint, fi / 5.0f).withAlpha(0.75f - 0.08f * fi);
    const juce::Path wave = FmWave(
        width * 0.04f, width * 0.96f, waveY + (fi - 2.5f) * height * 0.012f,
        height * (0.085f - 0.008f * fi), 3.0f + fi * 0.5f, 2.0f + fi, 1.6f - 0.2f * fi, fi * 0.7f);
    StrokeGlowing(g, wave, colour, height * 0.0028f);
  }

  // Product name and what it is.
  const float left = width * 0.08f;
  g.setColour(Colour{0xFFF2F4F5});
  g.setFont(FontOf(faces.light, height * 0.30f, -0.02f));
  // drawSingleLineText takes the baseline's y, so the name stands on 0.38 h.
  g.drawSingleLineText("rerur", juce::roundToInt(left), juce::roundToInt(height * 0.38f));
  g.setColour(kHighlightOrange);
  // A short orange rule under the name, indented like the subtitle.
  g.fillRect(left + width * 0.004f, height * 0.425f, width * 0.05f, height * 0.005f);
  g.setColour(kLightBlue);
  g.setFont(FontOf(faces.medium, height * 0.045f, 0.32f));
  g.drawSingleLineText("SOUND LIBRARIAN", juce::roundToInt(left + width * 0.004f),
                       juce::roundToInt(height * 0.50f));
  g.setColour(kText.withAlpha(0.8f));
  g.setFont(FontOf(faces.regular, height * 0.026f, 0.05f));
  g.drawSingleLineText(
      "Programs, favorites and global settings of your six-operator FM synthesizer",
      juce::roundToInt(left + width * 0.004f), juce::roundToInt(height * 0.545f));

  // The maker's mark in the top right corner.
  g.setColour(Colour{0xFFE6E6E6}.withAlpha(0.85f));
  g.setFont(FontOf(faces.bold, height * 0.04f, 0.35f));
  // Right-aligned in a box whose right edge sits at 0.94 w.
  g.drawText("VUZU", Rectangle<float>(width * 0.60f, height * 0.08f, width * 0.34f, height * 0.05f),
             juce::Justification::centredRight, false);
}

// The name fills the top two thirds, aligned bottom-left; the orange bar and the subtitle sit
// below it.
void PaintProductLogo(juce::Graphics& g, const Faces& faces, float width, float height) {
  g.setColour(Colour{0xFFEDEFF0});
  g.setFont(FontOf(faces.regular, height * 0.72f, -0.01f));
  g.drawText("rerur", Rectangle<float>(0.0f, 0.0f, width, height * 0.66f),
             juce::Justification::bottomLeft, false);
  g.setColour(kHighlightOrange);
  g.fillRect(width * 0.02f, height * 0.71f, width * 0.1f, height * 0.035f);
  g.setColour(kLightBlue);
  g.setFont(FontOf(faces.medium, height * 0.16f, 0.12f));
  g.drawText("SOUND LIBRARIAN",
             Rectangle<float>(width * 0.02f, height * 0.76f, width * 0.98f, height * 0.2f),
             juce::Justification::centredLeft, false);
}

void PaintMakerLogo(juce::Graphics& g, const Faces& faces, float width, float height) {
  // Three rising bars, then the maker's name.
  const float bar = height * 0.16f;
  // Bars are 0.16 h wide with left edges 0.24 h apart, and 0.35 h, 0.55 h and 0.75 h tall, all
  // ending at 0.85 h. Their colour runs from light blue to mint. The name starts at 0.95 h, past
  // the third bar's right edge at 0.74 h.
  for (int i = 0; i < 3; ++i) {
    const float h = height * (0.35f + 0.2f * static_cast<float>(i));
    g.setColour(kLightBlue.interpolatedWith(kMint, static_cast<float>(i) / 2.0f));
    g.fillRoundedRectangle(height * 0.1f + static_cast<float>(i) * bar * 1.5f, height * 0.85f - h,
                           bar, h, bar * 0.3f);
  }
  g.setColour(Colour{0xFFF0F0F0});
  g.setFont(FontOf(faces.bold, height * 0.78f, 0.18f));
  g.drawText("VUZU", Rectangle<float>(height * 0.95f, 0.0f, width - height, height),
             juce::Justification::centredLeft, false);
}

void PaintCaption(juce::Graphics& g, const Faces& faces, const juce::String& text, float width,
                  float height) {
  // The group's name over a rule that spans the group, its ends turned up.
  const float line = juce::jmax(1.0f, height / 13.0f);
  g.setColour(Colour{0xFF5A5A5A});
  g.fillRect(0.0f, height - line, width, line);
  g.fillRect(0.0f, height - 3.0f * line, line, 3.0f * line);
  g.fillRect(width - line, height - 3.0f * line, line, 3.0f * line);
  g.setColour(Colour{0xFFA6A6A6});
  g.setFont(FontOf(faces.medium, height * 0.72f, 0.1f));
  g.drawText(text, Rectangle<float>(0.0f, 0.0f, width, height - 2.0f * line),
             juce::Justification::centred, false);
}

void PaintSwitch(juce::Graphics& g, SwitchState state, float width, float height) {
  // The box is inset by half a line because the border stroke is centred on the box edge; this
  // keeps the whole stroke inside the area.
  const float line = height / 20.0f;
  const Rectangle<float> box = Rectangle<float>(0.0f, 0.0f, width, height).reduced(line * 0.5f);
  const float corner = height * 0.16f;
  // The off state's colours; mouse-over and on replace them.
  Colour top{0xFF3D3D3D}, bottom{0xFF2D2D2D}, border{0xFF505050};
  if (state == SwitchState::mouseOver) {
    top = Colour{0xFF4B4B4B};
    bottom = Colour{0xFF393939};
    border = Colour{0xFF707070};
  } else if (state == SwitchState::on) {
    top = Colour{0xFF0B6CE2};
    bottom = Colour{0xFF0050B2};
    border = kLightBlue;
  }
  g.setGradientFill(ColourGradient(top, 0.0f, 0.0f, bottom, 0.0f, height, false));
  g.fillRoundedRectangle(box, corner);
  // A faint top light gives the face some depth.
  g.setColour(juce::Colours::white.withAlpha(state == SwitchState::on ? 0.18f : 0.07f));
  // A one-line highlight just below the top edge, kept clear of the rounded corners.
  g.fillRect(box.getX() + corner, box.getY() + line, box.getWidth() - 2.0f * corner, line);
  g.setColour(border);
  g.drawRoundedRectangle(box, corner, line);
}

void PaintBankPad(juce::Graphics& g, int bank, BankState state, float width, float height) {
  const float line = height / 34.0f;
  const Rectangle<float> box = Rectangle<float>(0.0f, 0.0f, width, height).reduced(line);
  const float corner = height * 0.12f;
  // & 3 keeps any bank number within the four colours; bank 5 uses colour 1.
  Colour base = kBankColours[bank & 3];
  // Off mixes the colour halfway towards grey; select brightens it.
  if (state == BankState::off)
    base = base.interpolatedWith(Colour{0xFF3A3A3A}, 0.5f);
  else if (state == BankState::select)
    base = base.brighter(0.25f);
  g.setGradientFill(
      ColourGradient(base.brighter(0.18f), 0.0f, 0.0f, base.darker(0.12f), 0.0f, height, false));
  g.fillRoundedRectangle(box, corner);
  g.setColour(juce::Colours::white.withAlpha(state == BankState::off ? 0.08f : 0.22f));
  g.fillRect(box.getX() + corner, box.getY() + line, box.getWidth() - 2.0f * corner, line);
  // Selected pads get a thicker white border (1.5 lines, still within the one-line inset); others
  // get a darker edge of their own colour.
  if (state == BankState::select) {
    g.setColour(juce::Colours::white.withAlpha(0.85f));
    g.drawRoundedRectangle(box, corner, 1.5f * line);
  } else {
    g.setColour(base.darker(0.45f));
    g.drawRoundedRectangle(box, corner, line);
  }
}

void PaintInspectorButton(juce::Graphics& g, bool bright, float width, float height) {
  const Colour colour = bright ? Colour{0xFFFFFFFF} : Colour{0xFF9E9E9E};
  const float line = height / 12.0f;
  const Rectangle<float> frame = Rectangle<float>(0.0f, 0.0f, width, height).reduced(line);
  g.setColour(colour);
  g.drawRoundedRectangle(frame, line * 1.5f, line * 1.2f);
  // The filled right third stands for the side panel it shows or hides.
  g.fillRoundedRectangle(frame.withLeft(frame.getX() + frame.getWidth() * 0.62f), line * 1.5f);
}

void PaintSearchMagnifier(juce::Graphics& g, float width, float height) {
  // Drawn on a 32-unit grid fitted to the shorter side, so the icon stays square and scales.
  const float unit = juce::jmin(width, height) / 32.0f;
  g.setColour(kText);
  // The lens spans 4 to 21 units; the handle runs from its lower right at (19, 19) to (28, 28).
  g.drawEllipse(4.0f * unit, 4.0f * unit, 17.0f * unit, 17.0f * unit, 3.0f * unit);
  juce::Path handle;
  handle.startNewSubPath(19.0f * unit, 19.0f * unit);
  handle.lineTo(28.0f * unit, 28.0f * unit);
  g.strokePath(handle, juce::PathStrokeType(4.0f * unit, juce::PathStrokeType::curved,
                                            juce::PathStrokeType::rounded));
}

void PaintCloseButton(juce::Graphics& g, float width, float height) {
  // The same 32-unit grid: a disc from 1 to 31 and a cross from 10.5 to 21.5 on both axes.
  const float unit = juce::jmin(width, height) / 32.0f;
  g.setColour(Colour{0xFF4A4A4A});
  g.fillEllipse(1.0f * unit, 1.0f * unit, 30.0f * unit, 30.0f * unit);
  juce::Path cross;
  cross.startNewSubPath(10.5f * unit, 10.5f * unit);
  cross.lineTo(21.5f * unit, 21.5f * unit);
  cross.startNewSubPath(21.5f * unit, 10.5f * unit);
  cross.lineTo(10.5f * unit, 21.5f * unit);
  g.setColour(Colour{0xFFD9D9D9});
  g.strokePath(cross, juce::PathStrokeType(3.0f * unit, juce::PathStrokeType::curved,
                                           juce::PathStrokeType::rounded));
}

void PaintAppIcon(juce::Graphics& g, const Faces& faces, float pixels) {
  // There are three sizes: small up to 32 px, detailed from 96 px, and medium in between. Example:
  // at 64 px the tile is inset 5.12 px on each side and is 53.76 px wide, and the stroke is
  // max(1.5, 53.76 × 0.075) ≈ 4.03 px.
  const bool small = pixels <= 32.0f;
  // The name and the second voice only where they can be made out.
  const bool detailed = pixels >= 96.0f;
  const float s = pixels;
  // Small icons use the whole square; larger ones keep the usual margin.
  const Rectangle<float> tile =
      Rectangle<float>(0.0f, 0.0f, s, s).reduced(small ? s * 0.02f : s * 0.08f);
  // The corner radius is 22% of the tile width.
  const float corner = tile.getWidth() * 0.22f;
  g.setGradientFill(ColourGradient(Colour{0xFF0B4A5E}, 0.0f, tile.getY(), Colour{0xFF00161D}, 0.0f,
                                   tile.getBottom(), false));
  g.fillRoundedRectangle(tile, corner);
  // A radial blue glow from the tile's centre, fading out at 0.55 of the tile width.
  ColourGradient glow(kAccentBlue.withAlpha(0.55f), tile.getCentreX(), tile.getCentreY(),
                      kAccentBlue.withAlpha(0.0f), tile.getCentreX() + tile.getWidth() * 0.55f,
                      tile.getCentreY(), true);
  g.setGradientFill(glow);
  g.fillRoundedRectangle(tile, corner);

  const float x0 = tile.getX() + tile.getWidth() * 0.14f;
  const float x1 = tile.getRight() - tile.getWidth() * 0.14f;
  // Detailed icons lower the wave to 0.58 of the height to leave room for the name above it.
  const float y = detailed ? tile.getY() + tile.getHeight() * 0.58f : tile.getCentreY();
  // Smaller icons get relatively thicker strokes, never under 1.5 px; at 16 px the tile is 15.36
  // px and the stroke is 15.36 × 0.11 ≈ 1.69 px.
  const float stroke = juce::jmax(1.5f, tile.getHeight() * (small      ? 0.11f
                                                            : detailed ? 0.045f
                                                                       : 0.075f));
  if (detailed) {
    // A fainter, more strongly modulated voice behind the main one.
    const juce::Path echo = FmWave(x0, x1, y, tile.getHeight() * 0.2f, 2.0f, 3.0f, 1.4f, 0.9f);
    g.setGradientFill(ColourGradient(kLightBlue.withAlpha(0.45f), x0, 0.0f, kMint.withAlpha(0.45f),
                                     x1, 0.0f, false));
    g.strokePath(echo, juce::PathStrokeType(stroke * 0.45f, juce::PathStrokeType::curved,
                                            juce::PathStrokeType::rounded));
  }
  // Small icons draw one carrier period with a slightly larger swing; the others draw two periods.
  const juce::Path wave = small
                              ? FmWave(x0, x1, y, tile.getHeight() * 0.24f, 1.0f, 2.0f, 0.6f, 0.0f)
                              : FmWave(x0, x1, y, tile.getHeight() * 0.22f, 2.0f, 2.0f, 0.5f, 0.0f);
  g.setGradientFill(ColourGradient(kLightBlue, x0, 0.0f, kMint, x1, 0.0f, false));
  g.strokePath(wave, juce::PathStrokeType(stroke, juce::PathStrokeType::curved,
                                          juce::PathStrokeType::rounded));
  if (detailed) {
    g.setColour(Colour{0xFFF2F4F5});
    g.setFont(FontOf(faces.medium, tile.getHeight() * 0.2f, 0.02f));
    g.drawText("rerur",
               Rectangle<float>(tile.getX(), tile.getY() + tile.getHeight() * 0.08f,
                                tile.getWidth(), tile.getHeight() * 0.26f),
               juce::Justification::centred, false);
  }
  // A faint white edge half a pixel inside the tile. It is at least 1 px wide and grows as s /
  // 256, e.g. 2 px at 512.
  g.setColour(juce::Colours::white.withAlpha(0.12f));
  g.drawRoundedRectangle(tile.reduced(0.5f), corner, juce::jmax(1.0f, s / 256.0f));
}

}  // namespace artwork
