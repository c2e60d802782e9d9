// Shows a file in the user's file manager: the freedesktop FileManager1 ShowItems call on the
// session bus (the file manager opens its folder with the file selected), or, when no file
// manager answers it, the folder opened in the default handler.
#pragma once

#include <QString>

namespace nimbrel {

// Returns at once; the call and the fallback complete on the Qt event loop of the calling
// thread (the interface thread).
void showInFileManager(const QString& localFile);

}  // namespace nimbrel
