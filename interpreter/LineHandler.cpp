// The run loop: splitting a script into lines, numbering them for error
// lines, cutting comments, finding the command of each line; the output and
// its error lines; the shared helpers of the commands (expressions, the top
// row offered as variables, the relation call protocol); the notifications
// to the host.
#include "LineHandler.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <exception>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <vector>

#include "FolderWriters.h"
#include "base/AtomicFile.h"
#include "base/CaseMapping.h"
#include "base/RaiseSite.h"
#include "base/RunControl.h"
#include "base/Utf8.h"
#include "expression/ScriptLine.h"

namespace vornic {

void LineHandlerThread::Sleep(int64_t milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

void LineHandlerThread::Notice(const std::string&) {}

namespace {

int64_t microseconds() {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Removes the temporary files of an open transaction when a stopped run
// unwinds through the top-level call; a run that ends normally keeps them.
// With always, it runs on every way out.
template <class Remove>
class StoppedRunCleanup {
public:
    explicit StoppedRunCleanup(Remove remove, bool always = false)
        : remove_(std::move(remove)), uncaught_(always ? -1 : std::uncaught_exceptions()) {}
    ~StoppedRunCleanup() {
        if (std::uncaught_exceptions() > uncaught_) remove_();
    }
    StoppedRunCleanup(const StoppedRunCleanup&) = delete;
    StoppedRunCleanup& operator=(const StoppedRunCleanup&) = delete;

private:
    Remove remove_;
    int uncaught_;
};

// A line as the run loop reads it: trimmed and cut before a comment.
std::string_view statementOf(std::string_view line) {
    line = CaseMapping::trim(line);
    if (const size_t cut = line.find("// "); cut != std::string_view::npos) line = line.substr(0, cut);
    return line;
}

bool doesNothing(std::string_view statement) { return statement.empty() || statement == "//"; }
// Whether folder (a descriptor) has an entry named with the transaction
// records' prefix: a record, a name of one, a provisional one. Where it
// cannot be listed, it is taken to have one.
bool holdsTransactionNames(int folder) {
    Descriptor listed(::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    DIR* dir = listed.valid() ? ::fdopendir(listed.get()) : nullptr;
    if (dir == nullptr) return true;
    (void)listed.release();
    bool found = false;
    while (const struct dirent* entry = ::readdir(dir)) {
        if (std::string_view(entry->d_name).substr(0, TransactionRecord::kPrefix.size()) ==
            TransactionRecord::kPrefix) {
            found = true;
            break;
        }
    }
    ::closedir(dir);
    return found;
}

}  // namespace

LineHandler::LineHandler(std::string mode_) : mode(std::move(mode_)) { resetState(); }

void LineHandler::resetState() {
    Result.clear();
    programs.clear();
    globalrelations.clear();
    functions = std::make_shared<FunctionDict>();
    aggregators = std::make_shared<AggregatorDict>();
    offsets.clear();
    transactionRecord_.Forget();
    transactiondict.clear();
    transactionprefix.clear();
    transactionerror.clear();
    stack.clear();
    errors.clear();
    ++generation_;
}

std::string LineHandler::Run(std::string_view code, std::string_view name, std::string_view args,
                             std::shared_ptr<TextDict> locals) {
    if (name.empty()) {
        resetState();
        depth_ = 0;
        // The folder is found once for the run; every file is found from it
        // (and from it still by a nested call after the run).
        if (scriptFolder_) {
            folder_.Open(scriptFolder_);
        } else {
            folder_.Open(currentpath);
        }
        // However the run ends, short of a crash, its transaction record
        // goes: after a stop with the temporary files, after a normal end
        // with them kept where the script left them. So does its hold on
        // the folder's transactions.
        StoppedRunCleanup always([this] { releaseTransaction(); }, true);
        recoveryReports_.clear();
        leftRecords_.clear();
        recoverFolder();
        StoppedRunCleanup cleanup([this] { removeTransactionFiles(); });
        runCall(std::string(code), {}, {}, std::move(locals), false);
    } else {
        runCall(std::string(code), std::string(name), args, std::move(locals), true);
    }
    return Result;
}

std::string LineHandler::OpenScriptFile(const std::string& path) {
    ScriptFile script = ReadScriptFile(path);
    ScriptFolder folder;
    if (!folder.Open(script.folder)) {
        throw std::runtime_error(FileErrorMessage("File not read ", path, ENOTDIR));
    }
    currentpath = folder.path();
    if (currentpath.back() != '/') currentpath += '/';
    scriptFolder_ = std::move(script.folder);
    if (script.text.compare(0, 3, "\xEF\xBB\xBF") == 0) script.text.erase(0, 3);
    return std::move(script.text);
}

void LineHandler::runCall(std::string code, std::string name, std::string_view args,
                          std::shared_ptr<TextDict> locals, bool nested) {
    Call c;
    c.text = std::move(code);
    c.name = std::move(name);
    c.nested = nested;
    if (nested && !args.empty()) {
        size_t start = 0;
        while (true) {
            const size_t comma = args.find(',', start);
            c.params.emplace_back(args.substr(start, comma == std::string_view::npos ? comma : comma - start));
            if (comma == std::string_view::npos) break;
            start = comma + 1;
        }
    }
    c.vars = locals ? std::move(locals) : std::make_shared<TextDict>();

    // A text with carriage returns and no line feed ends its lines with them.
    if (c.text.find('\r') != std::string::npos && c.text.find('\n') == std::string::npos) {
        for (char& ch : c.text) {
            if (ch == '\r') ch = '\n';
        }
    }
    const std::string_view all(c.text);
    size_t start = 0;
    while (true) {
        const size_t lf = all.find('\n', start);
        if (lf == std::string_view::npos) {
            c.lines.push_back(all.substr(start));
            break;
        }
        c.lines.push_back(all.substr(start, lf - start));
        start = lf + 1;
    }
    c.last = static_cast<int64_t>(c.lines.size()) - 1;

    ++depth_;
    struct DepthGuard {
        int& depth;
        ~DepthGuard() { --depth; }
    } guard{depth_};
    bool failed = false;
    try {
        // Every std::exception of the lines ends here as an error line, so
        // none needs its raise site kept.
        const ErrorLineScope errorLines;
        runLines(c);
    } catch (const ScriptError& e) {
        // RelationError, XPError and the other failures of the core.
        writeError(c, std::string(" Error : ") + e.what());
        failed = true;
    } catch (const std::exception& e) {
        // Failures of the platform: memory, files, bounds.
        writeError(c, std::string(" Error : ") + e.what());
        failed = true;
    }
    // An error that ends the run inside a transaction ends the transaction
    // too, as a stop does: its temporary files go, the targets stay old.
    if (failed && !nested && !transactionprefix.empty()) abandonTransaction();
}

void LineHandler::runLines(Call& c) {
    int64_t lastReport = microseconds();
    for (c.index = 0; c.index <= c.last; ++c.index) {
        if (!c.nested) {
            if (mythread != nullptr) {
                const int64_t now = microseconds();
                if (now - lastReport > 1000) {
                    mythread->Progress(c.index);
                    lastReport = now;
                }
            }
            c.errorLine = c.index;
        } else {
            const int64_t* o = offsets.find(c.name);
            if (o == nullptr) throw std::out_of_range("Key not found: " + c.name);
            c.errorLine = *o > 0 ? *o + c.index : -*o;
        }

        const std::string_view line = statementOf(c.lines[static_cast<size_t>(c.index)]);
        if (!doesNothing(line)) {
            if (line[0] == '\'') {
                if (utf8::length(line) > 3) writeLine(line.substr(utf8::offsetOf(line, 2)));
            } else {
                const ScriptLine::FirstWord words = ScriptLine::splitFirstWord(line);
                c.line = line;
                c.arg = words.rest;
                if (const Command command = lookupCommand(words.word)) {
                    (this->*command)(c);
                } else {
                    writeError(c, std::string(" Error : ").append(c.lines[static_cast<size_t>(c.index)]));
                }
            }
        }
        yieldPoint();
    }
}

std::optional<LineHandler::NextCommand> LineHandler::commandAfter(const Call& c) const {
    for (int64_t i = c.index + 1; i <= c.last; ++i) {
        const std::string_view line = statementOf(c.lines[static_cast<size_t>(i)]);
        if (doesNothing(line)) continue;
        if (line[0] == '\'') return std::nullopt;  // an output line
        const ScriptLine::FirstWord words = ScriptLine::splitFirstWord(line);
        return NextCommand{i, words.word, words.rest};
    }
    return std::nullopt;
}

LineHandler::Command LineHandler::lookupCommand(std::string_view word) {
    static const std::unordered_map<std::string_view, Command> table = {
        {"assert", &LineHandler::cmdAssert},
        {"beep", &LineHandler::cmdBeep},
        {"compile", &LineHandler::cmdCompile},
        {"data", &LineHandler::cmdData},
        {"deserialize", &LineHandler::cmdDeserialize},
        {"difference", &LineHandler::cmdDifference},
        {"dup", &LineHandler::cmdDup},
        {"echo", &LineHandler::cmdEcho},
        {"else", &LineHandler::cmdElse},
        {"end", &LineHandler::cmdEnd},
        {"extend", &LineHandler::cmdExtend},
        {"format", &LineHandler::cmdFormat},
        {"formatdump", &LineHandler::cmdFormatdump},
        {"function", &LineHandler::cmdFunction},
        {"if", &LineHandler::cmdIf},
        {"import", &LineHandler::cmdImport},
        {"include", &LineHandler::cmdInclude},
        {"insert", &LineHandler::cmdInsert},
        {"intersection", &LineHandler::cmdIntersection},
        {"join", &LineHandler::cmdJoin},
        {"label", &LineHandler::cmdLabel},
        {"limit", &LineHandler::cmdLimit},
        {"memory", &LineHandler::cmdMemory},
        {"order", &LineHandler::cmdOrder},
        {"parameter", &LineHandler::cmdParameter},
        {"parse", &LineHandler::cmdParse},
        {"pop", &LineHandler::cmdPop},
        {"print", &LineHandler::cmdPrint},
        {"program", &LineHandler::cmdProgram},
        {"project", &LineHandler::cmdProject},
        {"read", &LineHandler::cmdRead},
        {"relation", &LineHandler::cmdRelation},
        {"rename", &LineHandler::cmdRename},
        {"run", &LineHandler::cmdRun},
        {"select", &LineHandler::cmdSelect},
        {"serialize", &LineHandler::cmdSerialize},
        {"set", &LineHandler::cmdSet},
        {"stack", &LineHandler::cmdStack},
        {"stop", &LineHandler::cmdStop},
        {"swap", &LineHandler::cmdSwap},
        {"template", &LineHandler::cmdTemplate},
        {"transaction", &LineHandler::cmdTransaction},
        {"union", &LineHandler::cmdUnion},
        {"update", &LineHandler::cmdUpdate},
        {"while", &LineHandler::cmdWhile},
        {"write", &LineHandler::cmdWrite},
    };
    const auto it = table.find(word);
    return it == table.end() ? nullptr : it->second;
}

void LineHandler::writeLine(std::string_view text) {
    Result.append(text);
    Result.push_back('\n');
}

void LineHandler::writeError(const Call& c, std::string_view message, bool record) {
    Result.append("{{error}}");
    Result.append(std::to_string(c.errorLine + 1));
    Result.append(message);
    Result.push_back('\n');
    if (record) errors.push_back(c.errorLine);
}

XPEvaluator& LineHandler::compiled(Call& c, std::string_view text) {
    // A line's text never changes within its call, so its compiled program
    // is the same each time the line runs, until the user functions change.
    if (const auto it = c.kept.find(c.index); it != c.kept.end() && it->second.generation == generation_) {
        return *it->second.evaluator;
    }
    auto evaluator = std::make_unique<XPEvaluator>(functions.get());
    evaluator->compile(text);
    const auto line = static_cast<size_t>(c.index);
    if (c.ranOnce.empty()) c.ranOnce.resize(c.lines.size());
    if (c.ranOnce[line]) {
        Call::Compiled& slot = c.kept[c.index];
        slot.evaluator = std::move(evaluator);
        slot.generation = generation_;
        return *slot.evaluator;
    }
    // Most lines run once: keep nothing for them.
    c.ranOnce[line] = true;
    c.scratch = std::move(evaluator);
    return *c.scratch;
}

std::string LineHandler::evaluate(Call& c, std::string_view text) {
    return compiled(c, text).Evaluate(c.vars.get(), nullptr);
}

void LineHandler::functionsChanged() { ++generation_; }

void LineHandler::offerTopRow(Call& c) {
    if (stack.empty()) return;
    const Relation& top = stack.back();
    if (top.Cardinality() == 0) return;
    const TupleRef& row = top.tuples.Value(0);
    const Header& h = row->header();
    for (size_t i = 0; i < h.size(); ++i) {
        if (!c.vars->contains(h[i])) c.vars->set(h[i], std::string(row->ValueAt(i)));
        yieldPoint();
    }
}

bool LineHandler::needRelations(Call& c, size_t count) {
    if (stack.size() >= count) return true;
    writeError(c, " Error : Stack empty");
    return false;
}

std::shared_ptr<RelationNotifier> LineHandler::selfNotifier() {
    // Not owning: the relations that carry it live inside this object.
    return std::shared_ptr<RelationNotifier>(std::shared_ptr<void>(), this);
}

void LineHandler::setContext(Relation& r, Call& c, bool withNotifier) {
    r.globals = c.vars;
    r.functions = functions;
    if (withNotifier) r.Notifier = selfNotifier();
}

bool LineHandler::enterNested(Call& c) {
    if (depth_ < kMaxNesting) return true;
    writeError(c, " Error : Nesting too deep");
    return false;
}

std::optional<LineHandler::FolderFile> LineHandler::existingFileInFolder(Call& c, const std::string& name,
                                                                       bool nameWhenMissing) {
    std::optional<FolderEntry> entry = folder_.Resolve(name);
    if (!entry) {
        writeError(c, std::string(" Error : Invalid filename ").append(name));
        return std::nullopt;
    }
    // A way that failed for another reason than a part missing or shut to
    // the user (descriptors or memory run out) says so: the file may well
    // exist.
    if (entry->error != 0 && entry->error != ENOENT && entry->error != ENOTDIR && entry->error != EACCES) {
        writeError(c, std::string(" Error : ").append(FileErrorMessage("File not read ", name, entry->error)));
        return std::nullopt;
    }
    const std::optional<FileState> state = entry->error != 0 ? std::nullopt : StatFile(entry->dir(), entry->name);
    if (!state) {
        writeError(c, nameWhenMissing ? std::string(" Error : File does not exist ").append(name)
                                      : std::string(" Error : File does not exist"));
        return std::nullopt;
    }
    if (!state->regular) {
        writeError(c, std::string(" Error : Invalid filename ").append(name));
        return std::nullopt;
    }
    return FolderFile{std::move(*entry), *state};
}

void LineHandler::removeTransactionFiles() noexcept {
    // A commit begun and not ended is left whole for the next run; else
    // the files the writes made go, never what has their names since.
    if (!transactionRecord_.committing() && folder_.isOpen()) transactionRecord_.RemoveTemporaries(folder_.fd());
}

void LineHandler::releaseTransaction() noexcept {
    if (transactionRecord_.committing()) {
        // What recovery needs stays: the marked record and the files it
        // names. The next run in the folder completes the commit.
        transactionRecord_.Leave();
    } else {
        transactionRecord_.Discard(commitFault);
    }
    folder_.UnlockTransactions();
}

void LineHandler::abandonTransaction() noexcept {
    removeTransactionFiles();
    releaseTransaction();
    transactionRecord_.Forget();
    transactionprefix.clear();
    transactionerror.clear();
    transactiondict.clear();
}

void LineHandler::recoverFolder() {
    if (!folder_.isOpen()) return;
    RemoveStaleTemporaries(folder_.fd());
    // Whatever a transaction leaves is named with the records' prefix: a
    // folder without such a name has nothing to recover, and gets no lock
    // file made for nothing.
    if (!holdsTransactionNames(folder_.fd())) return;
    const FolderCheck check = CheckFolderForTransactions(folder_.fd());
    if (check.err != 0 || check.othersMayAddNames) {
        // A folder that takes no transaction of this user's: no run of the
        // user's holds one there to wait for, and a lock file made there
        // would be one the folder's own user could not take.
        recoverTransactions();
        return;
    }
    // Another run's transaction holds the folder: what a killed run left is
    // recovered later, by the next run that takes the folder's transactions.
    if (!folder_.TryLockTransactions(check.owner)) return;
    recoverTransactions();
    folder_.UnlockTransactions();
}

void LineHandler::recoverTransactions(const std::string& saidLeft) {
    // A record whose texts kept for the user this run names stays until the
    // run's page is out, as its own transactions' records do.
    std::vector<HeldRecord> held;
    const std::vector<RecoveryReport> reports = RecoverTransactions(
        folder_.fd(), [this](std::string_view name) { return folder_.Resolve(name); }, commitFault, saidLeft, &held);
    for (HeldRecord& record : held)
        transactionRecord_.HoldEnded(folder_.fd(), std::move(record.name), std::move(record.fd));
    for (const RecoveryReport& report : reports) {
        // A record left as it is would be reported again at the
        // transaction's own recovery: once a run is enough. A record that
        // is gone is never met again; a later one under its name (this
        // process's own commit's, its inode number used again) is another
        // transaction, and what is said of it is told, however alike.
        if (report.ended) {
            leftRecords_.erase(report.record);
            std::erase_if(recoveryReports_, [&](const auto& told) { return told.first == report.record; });
        } else {
            leftRecords_[report.record] = report.targets;
            if (!recoveryReports_.insert({report.record, report.text}).second) continue;
        }
        Result.append("{{error}}1 Transaction errror: ").append(report.text).push_back('\n');
    }
}

void LineHandler::SetMessage(int64_t percent) {
    if (mythread == nullptr) return;
    mythread->RelationProgress(percent);
}

void LineHandler::SetBeep(std::string_view melody) {
    if (mythread == nullptr) return;
    mythread->Beep(CaseMapping::trim(melody).empty() ? std::string("C") : std::string(melody));
    mythread->Sleep(50);
}

bool LineHandler::ValidFileName(std::string_view name) {
    if (name.empty() || name[0] == '.') return false;
    for (const char ch : name) {
        if (ch == ':' || ch == '/') return false;
        // A control character (NUL above all) would cut or garble the name
        // on its way to the file system.
        if (static_cast<unsigned char>(ch) < 0x20 || ch == 0x7f) return false;
    }
    return true;
}

std::string LineHandler::TransactionTarget(const std::string& name) {
    if (transactionprefix.empty() || name.find('.') == std::string::npos) return name;
    std::string temp = transactionprefix + name;
    // The names in the order of their last writes: of two names of one
    // file, the one written last is the one the commit keeps.
    if (transactiondict.find(name) != nullptr && transactiondict.at(transactiondict.size() - 1).first != name) {
        transactiondict.erase(name);
    }
    transactiondict.set(name, temp);
    return temp;
}

}  // namespace vornic
