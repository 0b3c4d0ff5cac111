#pragma once
// The notice after an automatic update, given once on the next Start: the updater leaves "с <old> до <new>" in
// [core] AutoUpdateNotification. Any thread (the settings file serialises its writers).

// When [core] AutoUpdate is "true" and a notice is pending: sends it to the messengers and logs it with a link to
// the version-history page ([core] VersionHistoryPage). Empties the notice in every case.
void ViewAutoUpdateNotification();
