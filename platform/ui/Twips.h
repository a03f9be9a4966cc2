#pragma once
// Twips, the measure of the original forms: 1440 per inch. Converted to pixels by the logical
// DPI of the primary screen (96 DPI gives 15 twips per pixel).
#include <QPoint>
#include <QSize>

namespace ui {

double TwipsPerPixelX();
double TwipsPerPixelY();

double PixelsToTwipsX(double pixels);
double PixelsToTwipsY(double pixels);
// Rounded to the nearest whole pixel.
int TwipsToPixelsX(double twips);
int TwipsToPixelsY(double twips);

// Size of the primary screen in twips (the whole screen, as the original's Screen object).
double ScreenWidthTwips();
double ScreenHeightTwips();

}  // namespace ui
