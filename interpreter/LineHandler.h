// The script interpreter: one object per run of a script document. Run()
// splits the script into lines and runs them one by one on the relation
// stack, dispatching each line on its first word to a command (the cmd_*.cpp
// files); the wikitext output grows in Result, with an error line wherever
// something went wrong. The run and include commands call the same loop
// again for a program or an included file (a nested call), which shares
// everything of the object but its lines, blocks, parameters and variables.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "LineHandlerThread.h"
#include "ScriptFiles.h"
#include "ScriptFolder.h"
#include "TransactionRecord.h"
#include "base/OrderedMap.h"
#include "expression/NameSource.h"
#include "expression/XPEvaluator.h"
#include "expression/XPFunction.h"
#include "relation/Relation.h"
#include "relation/RelationNotifier.h"

namespace vornic {

// Relations read from files, by file and version, kept by the host across
// the runs of one document.
using ReadCache = OrderedMap<Relation>;

class LineHandler : public RelationNotifier {
public:
    // How deeply run and include may nest; past it the line that would nest
    // once more gets an error line and the run goes on.
    static constexpr int kMaxNesting = 100;
    explicit LineHandler(std::string mode = "HTML");
    LineHandler(const LineHandler&) = delete;
    LineHandler& operator=(const LineHandler&) = delete;

    // Runs code. An empty name is a top-level run: it resets the state of
    // the object first (not mode, currentpath, mythread, readcache). A
    // non-empty name is a nested run of a program or included file, whose
    // name must be a key of offsets. locals (may be null: new variables) is
    // used itself, not copied. Returns Result. Errors become error lines;
    // only RunStopped leaves, and then Result holds the output so far.
    std::string Run(std::string_view code, std::string_view name = {}, std::string_view args = {},
                    std::shared_ptr<TextDict> locals = nullptr);
    // The host has put the run's page (Result) before the user. Until then,
    // the records of the run's transactions that name texts kept for the
    // user stay in their folders, so that a run ended before its page is
    // out (killed, logged out, its display gone) leaves the next run in
    // the folder what it needs to name those texts.
    void ResultShown() noexcept { transactionRecord_.ResultShown(); }

    // For a host with no window (vornic-run): reads the script file at path
    // through its folder (ReadScriptFile) and makes that folder, held open,
    // the folder of every top-level run of this object, in place of opening
    // currentpath again, which is set to its path for what shows it. So the
    // run's files are found in the folder the script was read from, even
    // when a folder on the path is swapped for a link meanwhile. Returns the
    // script's text, a leading byte-order mark dropped; raises
    // std::runtime_error "File not read <path> (reason)".
    std::string OpenScriptFile(const std::string& path);

    // RelationNotifier: passes the percentage to mythread, if any.
    void SetMessage(int64_t percent) override;
    // The beep command: "C" for a blank melody, else the melody unchanged;
    // then the pause after a beep. Nothing without mythread.
    void SetBeep(std::string_view melody);
    // Whether a file name given in a script may be used: not empty, not
    // beginning with ".", holding no ":", "/" or control character.
    static bool ValidFileName(std::string_view name);

    // The name under which the write command stores name: inside a
    // transaction a file name gets the transaction prefix and an entry in
    // transactiondict; an in-memory name (no dot) keeps its own name.
    std::string TransactionTarget(const std::string& name);

    // The output mode; "HTML" prints tables as wikitext, others as CSV.
    std::string mode;
    OrderedMap<std::string> programs;
    std::vector<Relation> stack;
    std::shared_ptr<FunctionDict> functions;
    std::shared_ptr<AggregatorDict> aggregators;
    std::vector<int64_t> errors;
    OrderedMap<int64_t> offsets;
    // The script's folder: an absolute path ending in "/", or empty for a
    // script that has no file yet. Script files are found only inside it.
    std::string currentpath;
    OrderedMap<Relation> globalrelations;
    bool interactive = false;
    TextDict context;
    LineHandlerThread* mythread = nullptr;
    std::string Result;
    std::shared_ptr<ReadCache> readcache;
    std::string transactionprefix;
    std::string transactionerror;
    OrderedMap<std::string> transactiondict;

    // A seam for tests that stand in for a kill or a failing call during a
    // commit or a recovery, or as a write moves a file found under its
    // temporary name aside: called before each of their file calls (see
    // FileCallFault).
    FileCallFault commitFault;
    // The same for the check of the script's folder that a transaction
    // makes before anything else (a file made to learn who a mount shows
    // as its owner).
    FileCallFault folderCheckFault;
    // The same for the making of the transaction's record.
    FileCallFault recordFault;
    // A seam for tests of two runs in one folder: called each time the
    // transaction command finds another run's transaction there, before it
    // waits a moment and tries again.
    std::function<void()> transactionWait;

private:
    struct Call;
    using Command = void (LineHandler::*)(Call&);

    void resetState();
    void runCall(std::string code, std::string name, std::string_view args,
                 std::shared_ptr<TextDict> locals, bool nested);
    void runLines(Call& c);
    static Command lookupCommand(std::string_view word);
    // The line the run goes on with after the current one (a line of its
    // own, no output line, no jump between): its index, command word and
    // argument, as the run loop will read them.
    struct NextCommand {
        int64_t index;
        std::string_view word;
        std::string_view arg;
    };
    std::optional<NextCommand> commandAfter(const Call& c) const;

    // Output (run output and error reporting).
    void writeLine(std::string_view text);
    void writeError(const Call& c, std::string_view message, bool record = true);

    // Expressions: an evaluator compiled for text, an expression of the
    // current line, with the current user functions; evaluation with the
    // call's variables as the row and no globals. A line that runs a second
    // time (a loop, a program) keeps its evaluator while the user functions
    // stay the same, so loops compile once.
    XPEvaluator& compiled(Call& c, std::string_view text);
    std::string evaluate(Call& c, std::string_view text);
    void functionsChanged();
    // Offers the columns of the top relation's first row as variables.
    void offerTopRow(Call& c);

    // Relation call protocol.
    bool needRelations(Call& c, size_t count);
    void setContext(Relation& r, Call& c, bool withNotifier);
    std::shared_ptr<RelationNotifier> selfNotifier();

    // Nested runs.
    bool enterNested(Call& c);
    // The file of name that a reading command opens: confined by the
    // folder's walk (ScriptFolder::Resolve), there and a plain file
    // (opening a FIFO would block the run where no stop reaches it).
    // Otherwise writes the error ("Invalid filename <name>", or "File does
    // not exist", with the name after it where nameWhenMissing) and gives
    // nothing. The file is opened through the entry, never by its path.
    struct FolderFile {
        FolderEntry entry;
        FileState state;
    };
    std::optional<FolderFile> existingFileInFolder(Call& c, const std::string& name, bool nameWhenMissing);
    // name with the first occurrence of each ending removed, in order (the
    // part of a file name that ValidFileName judges).
    static std::string withoutFirst(std::string name, std::initializer_list<std::string_view> endings);
    // Drops the read cache entries whose key begins with prefix, except
    // those that begin with keep (when not empty).
    void forgetCachedFile(const std::string& prefix, std::string_view keep);
    // Deletes the temporary files of the open transaction that lie inside
    // the script's folder (a rollback, a stopped run).
    void removeTransactionFiles() noexcept;
    // The open transaction's record and its hold on the folder let go: the
    // record removed, or, once its commit is marked and not done, left for
    // the next run to complete.
    void releaseTransaction() noexcept;
    // Ends the open transaction with nothing committed (a run that an error
    // ended inside it): its temporary files and its record go (but what a
    // marked commit needs).
    void abandonTransaction() noexcept;
    // At the start of a top-level run: what a killed run left in the
    // script's folder, the temporary files of the atomic writer and the
    // records of transactions (completed or undone), with an error line for
    // a record that is refused. The records only while no other run's
    // transaction holds the folder.
    void recoverFolder();
    // The records of transactions that killed runs left, recovered; the
    // caller holds the folder's transactions.
    void recoverTransactions(const std::string& saidLeft = {});

    // Commands (cmd_*.cpp).
    void cmdBeep(Call& c);
    void cmdStop(Call& c);
    void cmdIf(Call& c);
    void cmdElse(Call& c);
    void cmdEnd(Call& c);
    void cmdWhile(Call& c);
    void cmdSet(Call& c);
    void cmdEcho(Call& c);
    void cmdCompile(Call& c);
    void cmdMemory(Call& c);
    void cmdTransaction(Call& c);
    void endTransaction(Call& c);
    // The commit of an open transaction with no failed assertion.
    void commitTransaction(Call& c);
    // Whether a record the run's recoveries left names target.
    bool leftByAnEarlierTransaction(const FolderEntry& target);
    void cmdProgram(Call& c);
    void cmdParameter(Call& c);
    void cmdRun(Call& c);
    void cmdFunction(Call& c);
    void cmdInclude(Call& c);
    void cmdRelation(Call& c);
    void cmdInsert(Call& c);
    void cmdData(Call& c);
    void cmdSelect(Call& c);
    void cmdUpdate(Call& c);
    void cmdExtend(Call& c);
    void cmdLimit(Call& c);
    void cmdParse(Call& c);
    void cmdRename(Call& c);
    void cmdOrder(Call& c);
    void cmdSerialize(Call& c);
    void cmdDeserialize(Call& c);
    void cmdAssert(Call& c);
    void cmdUnion(Call& c);
    void cmdDifference(Call& c);
    void cmdIntersection(Call& c);
    void cmdJoin(Call& c);
    void cmdProject(Call& c);
    void cmdPrint(Call& c);
    void cmdDup(Call& c);
    void cmdPop(Call& c);
    void cmdSwap(Call& c);
    // Files and display (cmd_read, cmd_write, cmd_import, cmd_template,
    // cmd_format, cmd_describe).
    void cmdRead(Call& c);
    void cmdWrite(Call& c);
    void cmdImport(Call& c);
    void cmdTemplate(Call& c);
    void cmdFormat(Call& c);
    void cmdLabel(Call& c);
    void cmdFormatdump(Call& c);
    void cmdStack(Call& c);

    // Block skips of if/else and while.
    void blockSkip(Call& c);
    void loopSkip(Call& c);
    bool condition(Call& c, bool pushIf);
    // Collects the lines after the current one up to endLine; true when it
    // came. withEnd adds the end line to the block.
    bool collectBlock(Call& c, std::string_view endLine, bool withEnd, std::vector<std::string>& block);

    int depth_ = 0;
    // Counts the changes of the user functions; kept evaluators of an older
    // generation are compiled again.
    uint64_t generation_ = 0;
    // The script's folder, held from the start of a top-level run to the
    // start of the next.
    ScriptFolder folder_;
    // The folder OpenScriptFile read the script from: each top-level run
    // takes it up instead of opening currentpath.
    std::shared_ptr<const Descriptor> scriptFolder_;
    // The open transaction's files and its record in the script's folder.
    TransactionRecord transactionRecord_;
    // What the run's recoveries reported of records they left (by the
    // record's name), each said once a run.
    std::set<std::pair<std::string, std::string>> recoveryReports_;
    // The records the run's last recoveries left, with the targets each
    // names: a commit does not go over them (commitTransaction).
    std::map<std::string, std::vector<std::string>> leftRecords_;
};

// The state of one call of Run: its lines, where it stands, its blocks,
// parameters and variables.
struct LineHandler::Call {
    std::string text;                    // the call's own copy of its script
    std::vector<std::string_view> lines;  // views into text
    int64_t index = 0;
    int64_t last = -1;
    int64_t errorLine = 0;  // the number error lines show, less one
    std::string name;
    bool nested = false;
    std::shared_ptr<TextDict> vars;
    std::deque<std::string> params;
    std::vector<int64_t> ifStack;
    std::vector<int64_t> whileStack;
    std::string_view line;  // trimmed and cut before "// "
    std::string_view arg;   // what follows the line's first blank

    // Evaluators of the lines that ran more than once (see compiled()).
    struct Compiled {
        std::unique_ptr<XPEvaluator> evaluator;
        uint64_t generation = 0;
    };
    std::vector<bool> ranOnce;
    std::unordered_map<int64_t, Compiled> kept;
    std::unique_ptr<XPEvaluator> scratch;
};

}  // namespace vornic
