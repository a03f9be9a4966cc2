#pragma once
// The notice shown while an opening of the database makes its indexes: the first opening of a
// file made by an earlier build (a million rows take seconds), or indexes an import left to be
// made. A small window "frmIndexWork" with text 1060 naming the file, text 1140 naming the index
// being made and how many of them there are, a bar of the indexes made, and the hourglass, from
// the first index to the end of the work; the program's windows take no input meanwhile but keep
// repainting, also while one index is being made.
//
// While an object lives it is the database layer's index work observer (the newest one when
// there are several); the main window keeps one. The text is in the current language, or, before
// the settings are loaded, in the language the file's settings name.
#include <memory>

#include "db/Database.h"

class QLabel;
class QProgressBar;
class QWidget;

namespace client {

struct ClientState;

class IndexWorkNotice {
public:
    explicit IndexWorkNotice(const ClientState& state);
    ~IndexWorkNotice();
    IndexWorkNotice(const IndexWorkNotice&) = delete;
    IndexWorkNotice& operator=(const IndexWorkNotice&) = delete;

private:
    void Show(const db::Database::IndexWork& work);
    // The bar and the step text ("index 3 of 14: its name").
    void ShowStep(const db::Database::IndexWork& work);
    int LanguageFor(const QString& path) const;

    const ClientState& state_;
    std::unique_ptr<QWidget> window_;
    int language_ = 1;
    QLabel* label_ = nullptr;
    QLabel* step_ = nullptr;
    QProgressBar* bar_ = nullptr;
    bool hourglassSet_ = false;
};

}  // namespace client
