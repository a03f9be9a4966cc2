/*
 * Shows a small progress window while the database layer makes indexes. The first notice to live
 * registers an observer that passes each report to the newest one. There the first report builds
 * the window, later ones move the bar and the step text, and the finished one takes it all down.
 * Control stays with the database work, so each report pumps the event loop itself to get anything
 * painted.
 */
#include "mainwindow/IndexWorkNotice.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>
#include <QWidget>
#include <algorithm>
#include <initializer_list>
#include <vector>

#include "foundation/ClientState.h"
#include "foundation/FormHelpers.h"
#include "foundation/LanguageTexts.h"
#include "foundation/SettingsStore.h"
#include "ui/Hourglass.h"
#include "vb/Conversion.h"

namespace client {

namespace {

constexpr int kNoticeText = 1060;
constexpr int kStepText = 1140;  // which index of how many is being made

// Oldest first: back() is the newest notice, and when that one goes the notice before it gets the
// reports.
std::vector<IndexWorkNotice*>& LiveNotices() {
    static std::vector<IndexWorkNotice*> notices;
    return notices;
}

// Lets the notice paint and the program's windows repaint; the user's input waits.
void Repaint() {
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

}  // namespace

IndexWorkNotice::IndexWorkNotice(const ClientState& state) : state_(state) {
    std::vector<IndexWorkNotice*>& live = LiveNotices();
    if (live.empty()) {
        // The observer captures no notice and looks the list up at each report, so it cannot hold
        // a pointer to a destroyed one.
        db::Database::SetIndexWorkObserver([](const db::Database::IndexWork& work) {
            if (!LiveNotices().empty()) LiveNotices().back()->Show(work);
        });
    }
    live.push_back(this);
}

IndexWorkNotice::~IndexWorkNotice() {
    std::vector<IndexWorkNotice*>& live = LiveNotices();
    live.erase(std::remove(live.begin(), live.end(), this), live.end());
    if (live.empty()) db::Database::SetIndexWorkObserver({});
    // Work that ended without a finished report would otherwise leave the hourglass on.
    if (hourglassSet_) ui::ClearHourglass();
}

int IndexWorkNotice::LanguageFor(const QString& path) const {
    if (state_.Language >= kLanguageEnglish && state_.Language <= kLanguageSpanish) return state_.Language;
    // Before the settings are loaded: the language they name (the file is open already).
    try {
        SettingsStore store(db::Database::Open(path, db::Database::TableCheck::None));
        const double language = store.GetNumber(keys::Language, kLanguageEnglish);
        // The range is tested on the double, so a huge stored number never reaches CInt.
        if (language >= kLanguageEnglish && language <= kLanguageSpanish) return static_cast<int>(vb::CInt(language));
    } catch (const std::exception&) {
    }
    return kLanguageEnglish;
}

void IndexWorkNotice::Show(const db::Database::IndexWork& work) {
    if (work.finished) {
        // Deletes the labels, the bar and the layout as children of the window, hence the null
        // pointers; the next work builds a new window.
        window_.reset();
        label_ = nullptr;
        step_ = nullptr;
        bar_ = nullptr;
        if (hourglassSet_) ui::ClearHourglass();
        hourglassSet_ = false;
        Repaint();
        return;
    }
    if (!window_) {
        window_ = std::make_unique<QWidget>(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
        window_->setObjectName(QStringLiteral("frmIndexWork"));
        window_->setWindowTitle(state_.ApplicationTitle);
        window_->setAttribute(Qt::WA_ShowWithoutActivating);
        auto* layout = new QVBoxLayout(window_.get());
        label_ = new QLabel(window_.get());
        label_->setObjectName(QStringLiteral("lblIndexWork"));
        label_->setWordWrap(true);
        language_ = LanguageFor(work.path);
        // The backslashes keep the compiler from reading the trigraph for a closing brace in the
        // mark.
        label_->setText(GetLanguageText(language_, kNoticeText).replace(QStringLiteral("<\?\?\?>"), work.path));
        step_ = new QLabel(window_.get());
        step_->setObjectName(QStringLiteral("lblIndexWorkStep"));
        step_->setWordWrap(true);
        bar_ = new QProgressBar(window_.get());
        bar_->setObjectName(QStringLiteral("barIndexWork"));
        layout->addWidget(label_);
        layout->addWidget(step_);
        layout->addWidget(bar_);
        // The window grows with a step text that wraps (a long index name), never narrower.
        layout->setSizeConstraint(QLayout::SetFixedSize);
        window_->setFixedWidth(460);
        label_->setFixedWidth(460 - layout->contentsMargins().left() - layout->contentsMargins().right());
        step_->setFixedWidth(label_->width());
        // The step text goes in before the layout is activated, so the window is centred at its
        // real size.
        ShowStep(work);
        layout->activate();
        CenterForm(*window_);
        window_->show();
        // An hourglass someone else set is left to them: only one set here is cleared at the end.
        if (!ui::HourglassShown()) {
            ui::SetHourglass();
            hourglassSet_ = true;
        }
    }
    ShowStep(work);
    Repaint();
}

void IndexWorkNotice::ShowStep(const db::Database::IndexWork& work) {
    // At least 1, since a bar with the range 0 to 0 shows a busy animation instead of progress.
    bar_->setRange(0, std::max(1, work.total));
    bar_->setValue(std::min(work.made, work.total));
    // With all made there is no next index: 14 of 14 would read "15 of 14", so the last text
    // stays.
    if (work.index.isEmpty() || work.made >= work.total) return;
    // made counts finished indexes, so 2 made of 14 reads as index 3 of 14.
    const QString text = FillTextMarks(GetLanguageText(language_, kStepText),
                                       {QString::number(work.made + 1), QString::number(work.total), work.index});
    if (step_->text() != text) step_->setText(text);
}

}  // namespace client
