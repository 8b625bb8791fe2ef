// The output folder of an action: made before anything is written, named once all is written.
#pragma once

class QDir;

namespace Vornik {

// Creates the folder with its missing parents; when it cannot be made, logs "Fail To Create
// Output Directory" and "'<folder>': <the system's reason>" and returns false.
bool makeOutputFolder(const QDir& folder);
// After a failed run: removes the folders makeOutputFolder made that are still empty, the
// deepest first.
void removeEmptyMadeOutputFolders();
// The line that closes a writing action: "Output written into '<absolute folder>'".
void logOutputFolder(const QDir& folder);

} // namespace Vornik
