/*
 * Converts between twips and pixels for each axis, using the primary screen's logical DPI. The DPI
 * is read again on each call, so results follow a change of screen.
 */
#include "ui/Twips.h"

#include <QGuiApplication>
#include <QScreen>
#include <cmath>

namespace ui {
namespace {

constexpr double kTwipsPerInch = 1440.0;
constexpr double kFallbackDpi = 96.0;

// Null without an application object or with one that is not a GUI application; the DPI functions
// then use the fallback.
const QScreen* PrimaryScreen() {
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::primaryScreen() : nullptr;
}

double DpiX() {
    const QScreen* screen = PrimaryScreen();
    const double dpi = screen ? screen->logicalDotsPerInchX() : kFallbackDpi;
    // Keeps the later division away from zero.
    return dpi > 0 ? dpi : kFallbackDpi;
}

double DpiY() {
    const QScreen* screen = PrimaryScreen();
    const double dpi = screen ? screen->logicalDotsPerInchY() : kFallbackDpi;
    return dpi > 0 ? dpi : kFallbackDpi;
}

}  // namespace

double TwipsPerPixelX() {
    return kTwipsPerInch / DpiX();
}
double TwipsPerPixelY() {
    return kTwipsPerInch / DpiY();
}

double PixelsToTwipsX(double pixels) {
    return pixels * TwipsPerPixelX();
}
double PixelsToTwipsY(double pixels) {
    return pixels * TwipsPerPixelY();
}
// lround takes halves away from zero: at 96 DPI, 22.5 twips are 1.5 pixels and give 2.
int TwipsToPixelsX(double twips) {
    return static_cast<int>(std::lround(twips / TwipsPerPixelX()));
}
int TwipsToPixelsY(double twips) {
    return static_cast<int>(std::lround(twips / TwipsPerPixelY()));
}

// 1920 pixels at 96 DPI give 28800 twips; without a screen the result is 0.
double ScreenWidthTwips() {
    const QScreen* screen = PrimaryScreen();
    return screen ? PixelsToTwipsX(screen->geometry().width()) : 0.0;
}

double ScreenHeightTwips() {
    const QScreen* screen = PrimaryScreen();
    return screen ? PixelsToTwipsY(screen->geometry().height()) : 0.0;
}

}  // namespace ui
