#pragma once

#include <juce_graphics/juce_graphics.h>

// The drawings of the application's embedded pictures. Every painter draws in
// logical pixels into a context already scaled for the image's resolution,
// so one painter serves the normal and the double-resolution picture.
namespace artwork {

// The Roboto faces the pictures set their texts in.
struct Faces {
  juce::Typeface::Ptr light;
  juce::Typeface::Ptr regular;
  juce::Typeface::Ptr medium;
  juce::Typeface::Ptr bold;
};

enum class SwitchState { off, mouseOver, on };
enum class BankState { off, on, select };

void PaintAbout(juce::Graphics& g, const Faces& faces, float width, float height);
void PaintProductLogo(juce::Graphics& g, const Faces& faces, float width, float height);
void PaintMakerLogo(juce::Graphics& g, const Faces& faces, float width, float height);
void PaintCaption(juce::Graphics& g, const Faces& faces, const juce::String& text, float width,
                  float height);
void PaintSwitch(juce::Graphics& g, SwitchState state, float width, float height);
void PaintBankPad(juce::Graphics& g, int bank, BankState state, float width, float height);
void PaintInspectorButton(juce::Graphics& g, bool bright, float width, float height);
void PaintSearchMagnifier(juce::Graphics& g, float width, float height);
void PaintCloseButton(juce::Graphics& g, float width, float height);
// The application icon; `pixels` is the final edge length, so small icons
// get the plainer drawing that stays legible.
void PaintAppIcon(juce::Graphics& g, const Faces& faces, float pixels);

}  // namespace artwork
