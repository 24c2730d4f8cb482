#pragma once

// Where the program's file dialogs open: where the member last chose a file
// of the same kind, else the member's documents or pictures folder, never
// the program's own folder or the working one.

#include <QString>

namespace FileFolders {

enum class Kind {
    Documents,  // exports, imports, backups
    Pictures,   // every picture chooser
};

// The path a dialog starts at. `file`: what the caller knows, kept when it
// is a file or folder of an existing folder; a bare name is put in the
// starting folder.
QString StartPath(Kind kind, const QString &file);
// Notes the folder of the file the member chose (nothing for an empty one).
void Remember(Kind kind, const QString &chosen);
// The member's folder of the kind (the home folder when the system has none).
QString DefaultFolder(Kind kind);

} // namespace FileFolders
