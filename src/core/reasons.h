#pragma once

// Every sentence the core gives a person, in one place. Each says what happened in Japanese and
// ends with what the user can do, naming the control or the file as the windows show it; what a
// library said goes into the failure's details. Three texts keep the exact form the program has
// always shown: the two refusals of a conversion, and "画像を変換できませんでした。" followed by a
// line with the reason. A cancel is told as it is: there is nothing to do about it.

#include "base/result.h"
#include "settings/settings_file.h"

#include <QSize>
#include <QString>

namespace korv::reasons {

// --- Refusals, shown alone and word for word as the program has always shown them ---

// No picture to convert; and no wallpaper of the chosen kind to send.
Failure choosePicture();
// The device's address has no "@".
Failure invalidAddress();

// --- The files the program keeps ---

// Which of them a reason is about, as the reason names it.
enum class KeptFile {
    Settings,       // korvimag.ini: 設定ファイル
    Account,        // korvimag-account.ini: アカウントの設定ファイル
    PastedPicture,  // picture data kept as a file of the program's own: 画像ファイル
    Wallpaper,      // korvimag.gif, korvimag.jpg: 壁紙ファイル
};
QString keptFileName(KeptFile file);

// Writing `path` failed with `why` (a reason of safe_write: the system's error in Japanese, its
// number in systemError, its own words in details).
Failure notSaved(KeptFile file, const QString& path, const Failure& why);
// A settings file is there but could not be read whole (too large, or a read that failed part-way):
// it is left as it is and never rewritten from a part of it.
Failure notRead(KeptFile file, const QString& path, const Failure& why);
// The same file, when a change would be written to it later in the run.
Failure notRewritten(KeptFile file, const QString& path);

// --- Choosing a picture ---

// Picture data pasted or dropped that cannot be kept as a picture file.
Failure pictureDataUnreadable();
// A picture at `path` that cannot be opened, or opened but not read as a picture (`details`:
// what the image reader said).
Failure pictureNotOpened(const QString& path);
Failure pictureNotDecoded(const QString& path, const QString& details);

// --- The conversion ---

// "画像を変換できませんでした。" and, on the next line, why.
Failure notConverted(const Failure& why);
// The picture's name holds characters that stand for bytes this program cannot name a file by.
Failure unrepresentableName(const QString& path);
// The private folder for the output, inside `folder`, could not be made.
Failure stagingFolderNotMade(const QString& folder, const Failure& why);
// The component said it converted, but its output is not there.
Failure outputMissing(const QString& path);
// The wallpaper was written but cannot be read back as a picture.
Failure wallpaperNotShown(const QString& path, const QString& details);
// The converter component cannot be used: not installed, broken, or refusing a setting. `why`
// ends with what the user can do.
Failure converterUnusable(const Failure& why);
// The component answered a conversion with a bare "failed".
Failure converterFailed();
// The framing window's preview of the picture called `title`.
Failure previewNotShown(const QString& title);
// The framing window's 自動 found nothing it could use.
Failure noInterestingRegion();

// --- The transfer ---

// What is wrong with the wallpaper about to be mailed; each asks for a new one.
enum class WallpaperFault { Unreadable, TooLarge, Empty, NotOfKind, CutShort, WrongSize };
// `size`: the wallpaper's size in pixels, for WrongSize.
Failure wallpaperUnfit(const QString& path, WallpaperKind kind, WallpaperFault fault, QSize size = {});
// The mail module loaded but could not start its service.
Failure mailServiceNotStarted(const QString& moduleFile);
// Stopped before the mail module had begun: nothing was sent.
Failure sendCancelled();
Failure connectionTestCancelled();

}  // namespace korv::reasons
