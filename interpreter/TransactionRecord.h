// The record that makes a transaction all-or-nothing across a crash: a
// hidden file in the script's folder naming the transaction's temporary
// files, marked "committing" before the first rename of the commit and
// removed after the last. A kill or a power loss leaves it behind, and the
// next run in that folder completes the commit (marked) or undoes the
// transaction (not marked).
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "ScriptFolder.h"
#include "base/Descriptor.h"

namespace vornic {

class TransactionRecord {
public:
    // The names of records: ".vornic-transaction-PID-N", hidden, so no
    // script's file can take it (a script's file name never begins with a
    // dot).
    static constexpr std::string_view kPrefix = ".vornic-transaction-";

    TransactionRecord() = default;
    ~TransactionRecord() { Discard(); }
    TransactionRecord(const TransactionRecord&) = delete;
    TransactionRecord& operator=(const TransactionRecord&) = delete;

    // Creates the record in folder (a descriptor, held by a copy of its
    // own) and holds a lock on it for as long as it is open: a record whose
    // lock can be taken belongs to a transaction whose process has ended.
    // The record and its place in the folder reach the disk before Open
    // returns. False when it cannot be created; the transaction then runs
    // without it.
    bool Open(int folder);
    // The same for the folder at path (ending in "/").
    bool Open(const std::string& folder);
    bool isOpen() const { return fd_ >= 0; }

    // Adds a temporary file and its target (names in the folder), on the
    // disk before the caller writes the temporary file. Each pair once.
    void Add(std::string_view temp, std::string_view target);

    // Marks the record "committing", on the disk before the first rename.
    void MarkCommitting();

    // Removes the record (a commit done, a rollback done, a run ended
    // without a crash) and makes the removal durable.
    void Discard() noexcept;
    // Lets the record go but leaves it in the folder, as a crash would: a
    // commit that failed part way after it was marked is completed by the
    // next run in the folder.
    void Leave() noexcept;

private:
    void append(const std::string& line);

    Descriptor folder_;
    std::string name_;
    int fd_ = -1;
    std::unordered_set<std::string> added_;
};

// Completes or undoes the transactions that a process no longer running
// left in folder (a descriptor): a record marked committing is rolled
// forward (each temporary file still there is put in its target's place as
// the commit does, ReplaceFileWith; a missing one was moved already), any
// other is rolled back (its temporary files removed); then the record goes.
// confine gives the entry a target's name leads to in the folder, or
// nothing for a name outside it; temporary gives the entry of a temporary
// name (no link followed), or nothing for one that is no file a write made.
// A record with a name that is refused, or a temporary name that is not
// "tmp-" and its target, is not acted on: it is removed and reported. A
// record whose transaction still runs (its lock is held) is left alone.
// Returns the reports.
using FindEntry = std::function<std::optional<FolderEntry>(std::string_view)>;
std::vector<std::string> RecoverTransactions(int folder, const FindEntry& confine, const FindEntry& temporary);

}  // namespace vornic
