#pragma once
// The preview of the personalised text messages of the job being prepared: one list line per
// recipient. The main window gives lstPreview a model of its lines (a list box that asks only
// for the lines it shows) and then shows the window modally:
//
//   frmSMSJobPreview preview(state);
//   preview.lstPreview->SetModel(&lines);       // one line per recipient
//   ui::ShowModal(&preview, &mainWindow);
//
// Construction is the load of the window (centred, fonts, texts, tab order). Closing it (Close,
// Escape, the close box) empties the list, so a window that is shown again starts empty.
#include <QDialog>
#include <cstdint>

#include "ui/FormRegistry.h"

class QPushButton;

namespace client {

struct ClientState;
class LineListView;

class frmSMSJobPreview : public QDialog, public ui::FormInterface {
    Q_OBJECT
public:
    explicit frmSMSJobPreview(ClientState& state, QWidget* parent = nullptr);
    ~frmSMSJobPreview() override;

    // Caption text 651 and the Close button's text 652 in the language.
    void AdjustLanguageSettings(int16_t nLanguage) override;

    LineListView* lstPreview = nullptr;
    QPushButton* cmdClose = nullptr;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void done(int result) override;

private:
    void LayoutControls();

    ClientState& state_;
};

}  // namespace client
