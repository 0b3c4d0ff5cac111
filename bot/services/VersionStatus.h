#pragma once
// The main window's version and status functions that start-up, Start and Stop call: the start-up checks of the
// own build and of the program folder, the system's version text for the log, the stopped look of the status texts.
// Any thread: boxes go through the UiBridge, texts into MainStatus.

#include <QString>

// A modal error box with one button, then the hard stop with status 1.
[[noreturn]] void FatalStartErrorBox(const QString& text);

// Whether `build` (decimal digits; empty or 0 always passes) is still supported against the remote threshold (the
// highest unsupported build; empty or not a number passes).
bool botBuildSupported(const QString& build, const QString& threshold);
// Logs the check; an unsupported own build ends the program through FatalStartErrorBox.
void CheckBotVersionSupported();

// The characters of `path` above code 128, in their order.
QString nonAsciiCharacters(const QString& path);
// A program folder with such characters ends the program through FatalStartErrorBox.
void CheckBotFolderCyrillic();

// "Name (details)" becomes "Name, details"; empty becomes "null".
QString osVersionText(const QString& productName);
QString GetOSVersionText();

// The stopped look of the status texts and the two connection flags.
void ClearStatusBarOffline(const QString& exchangeName = {});

// A version text that may name a folder and stand in the update script: digits, Latin letters and ".", not empty.
bool isSafeVersionText(const QString& version);
// Whether `candidate` is a later version than `current`: their dot-separated parts compared by their leading
// numbers, a missing part counting as 0. Parts that differ only in their letters ("1.0b", "1.0") are no later.
bool isNewerVersion(const QString& candidate, const QString& current);
// The automatic update's values from the remote settings: NewVersionNumber is RemoteVersion, NewVersionURL
// RemoteUpdateLink, and NewVersionAvailable is set only when both are set and the version is safe and newer than
// ours (an unsafe one is logged; one that is not newer is logged once while it stays on offer).
void UpdateNewVersionValues();

// Shows lblNewVersion, captioned with the remote version, when the remote settings name a version newer than ours.
void UpdateNewVersionLabel();

// What a click on lblNewVersion came to: the program goes on, or it ends because the updater was started or a
// download address was opened.
enum class NewVersionClick { Nothing, UpdaterStarted, SourceOpened };
// The click without its ending: with [core] AutoUpdate "true" an information box only; otherwise the question about
// the new version, then the updater program of the program folder when it exists, else the download-source dialog
// (a ticked box turns the automatic update on once a source was opened).
NewVersionClick newVersionClick();
// lblNewVersionClick: the click, then the hard stop with status 0 when the updater was started or a source opened.
void lblNewVersionClick();
