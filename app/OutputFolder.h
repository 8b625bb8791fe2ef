// The output folder of an action: made and staged before any work, named once all is in place.
#pragma once

class QDir;
class QString;

namespace Zelk::Core {
class OutputStage;
}

namespace Vornik {

// Creates the folder with its missing parents; when it cannot be made, false with the lines
// "Fail To Create Output Directory" and "'<folder>': <the system's reason>" in `failureLines`.
[[nodiscard]] bool makeOutputFolder(const QDir& folder, QStringList& failureLines);
// Makes the folder (makeOutputFolder) and opens the run's stage for it, in stageParent when
// given: every file of the run goes there until commitOutputStage. False when either cannot
// be made, `failureLines` holding the failure's line (the two of makeOutputFolder for a folder
// that takes no entry, a read-only one), each to be logged as an error.
[[nodiscard]] bool openOutputStage(const QDir& folder, Zelk::Core::OutputStage& stage, const QString& stageParent,
                                   QStringList& failureLines);
// Puts the run's files in place; when they cannot be, logs "Cannot write '<file>': <reason>"
// and the folder holds what it held before. A stage that stays is told as a warning.
[[nodiscard]] bool commitOutputStage(Zelk::Core::OutputStage& stage);
// After a failed run: removes the run's stage, and warns of a stage that stays.
void discardOutputStage(Zelk::Core::OutputStage& stage);
// After a failed run: removes the folders makeOutputFolder made that are still empty, the
// deepest first.
void removeEmptyMadeOutputFolders();
// The line that closes a writing action: "Output written into '<absolute folder>'".
void logOutputFolder(const QDir& folder);

} // namespace Vornik
