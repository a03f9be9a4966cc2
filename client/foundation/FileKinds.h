#pragma once
// The kinds of file the program reads and writes, named in the type column of its file dialogs
// with its own texts in the language of the windows: the dialog's own kind first (in the
// ringtone chooser a "*.txt" file is a ringtone, in the text import a text file), then the
// others by the extension the program gives them.
//
//   request.kinds = ProgramFileKinds(state.Language, FileKindOf::Ringtone);
#include <vector>

#include "ui/PromptService.h"

namespace client {

enum class FileKindOf { Ringtone, Logo, Picture, TextFile, Database };

std::vector<ui::FileKind> ProgramFileKinds(int language, FileKindOf own);

}  // namespace client
