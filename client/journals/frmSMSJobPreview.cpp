/*
 * A resizable dialog that holds one line list above a centred Close button. The constructor builds
 * both controls, sizes the window to the screen's available area, applies position, fonts, texts
 * and tab order, and lays the controls out last. Each resize event runs LayoutControls again, so
 * list and button follow the window. Closing passes through done, which takes the model off the
 * list before the dialog ends.
 */
#include "journals/frmSMSJobPreview.h"

#include <QGuiApplication>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <algorithm>
#include <cmath>

#include "foundation/ClientState.h"
#include "foundation/FormHelpers.h"
#include "foundation/LanguageTexts.h"
#include "foundation/LineListView.h"
#include "foundation/TabOrder.h"
#include "ui/Twips.h"

namespace client {

frmSMSJobPreview::frmSMSJobPreview(ClientState& state, QWidget* parent) : QDialog(parent), state_(state) {
    setObjectName(QStringLiteral("frmSMSJobPreview"));
    // A resizable window with minimize and maximize buttons, opened maximized.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                   Qt::WindowCloseButtonHint);
    lstPreview = new LineListView(this);
    lstPreview->setObjectName(QStringLiteral("lstPreview"));
    cmdClose = new QPushButton(this);
    cmdClose->setObjectName(QStringLiteral("cmdClose"));
    // Buttons in a QDialog are auto-default unless told otherwise, and Enter could then press
    // Close while the list has the focus.
    cmdClose->setAutoDefault(false);
    cmdClose->resize(ui::TwipsToPixelsX(1455), ui::TwipsToPixelsY(375));
    connect(cmdClose, &QPushButton::clicked, this, &QDialog::reject);  // Escape rejects as well
    // Opened maximized: laid out on the size it will have.
    const QScreen* screen = QGuiApplication::primaryScreen();
    resize(screen ? screen->availableGeometry().size() : QSize(ui::TwipsToPixelsX(9000), ui::TwipsToPixelsY(6000)));

    ui::RegisterForm(this);
    CenterForm(*this);
    ApplyFontSettings(state_, *this);
    AdjustLanguageSettings(state_.Language);
    SetTabOrder(*this);
    setWindowState(windowState() | Qt::WindowMaximized);
    LayoutControls();
}

frmSMSJobPreview::~frmSMSJobPreview() {
    ui::UnregisterForm(this);
}

void frmSMSJobPreview::AdjustLanguageSettings(int16_t nLanguage) {
    setWindowTitle(GetLanguageText(nLanguage, 651));
    cmdClose->setText(GetLanguageText(nLanguage, 652));
}

// LayoutControls uses both controls without a null test, so the constructor has to create them
// before the window can be resized.
void frmSMSJobPreview::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    LayoutControls();
}

void frmSMSJobPreview::LayoutControls() {
    // In twips, as the window was designed; every value whole and never below 0.
    const double innerWidth = ui::PixelsToTwipsX(width());
    const double innerHeight = ui::PixelsToTwipsY(height());
    const double buttonWidth = ui::PixelsToTwipsX(cmdClose->width());
    const double buttonHeight = ui::PixelsToTwipsY(cmdClose->height());
    const double listLeft = ui::PixelsToTwipsX(lstPreview->x());
    auto whole = [](double twips) { return std::max(0.0, std::round(twips)); };
    // With a button 375 twips high in a window of 6000, the list gets 6000 - 562.5, rounded to
    // 5438; the button starts at 5438 + 93.75, rounded to 5532, which leaves 93 below it.
    const double listHeight = whole(innerHeight - 1.5 * buttonHeight);
    // The list's left edge is only read, never moved; the same margin is kept free on the right.
    const double listWidth = whole(innerWidth - 2 * listLeft);
    const double buttonTop = whole(listHeight + buttonHeight / 4);
    const double buttonLeft = whole(innerWidth / 2 - buttonWidth / 2);
    lstPreview->resize(ui::TwipsToPixelsX(listWidth), ui::TwipsToPixelsY(listHeight));
    cmdClose->move(ui::TwipsToPixelsX(buttonLeft), ui::TwipsToPixelsY(buttonTop));
}

void frmSMSJobPreview::done(int result) {
    // Closing unloads the window: its lines go with it.
    lstPreview->SetModel(nullptr);
    QDialog::done(result);
}

}  // namespace client
