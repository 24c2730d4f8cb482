#pragma once

#include <QString>

// A file written under a temporary name and renamed into place when whole
// (a backup archive) is noted in a record of the data folder while it is
// written, so that the next start removes what a killed run left, wherever
// the member chose to put it.
namespace UnfinishedFiles {

// The record of the data folder, or empty without an application object.
QString RecordOfDataFolder();

// A temporary name beside `target`: hidden, named after it, and recognised
// as ours by Sweep. Several calls give different names.
QString TemporaryNameBeside(const QString &target);
// Whether `path`'s file name is one TemporaryNameBeside gives.
bool IsTemporaryName(const QString &path);

// Adds `path` to the record (made durable before it returns); false when
// the record cannot be written.
bool Note(const QString &record, const QString &path);
// Takes `path` out of the record; the record goes with its last path.
void Forget(const QString &record, const QString &path);
// Removes every file the record names that is still there, is a plain file
// (never a link, nor what one points to) and bears a temporary name of ours;
// then the record. Returns how many files were removed.
int Sweep(const QString &record);

// Makes the file's bytes, or a folder's entries, durable.
bool SyncFile(const QString &path);
bool SyncFolder(const QString &folder);

} // namespace UnfinishedFiles
