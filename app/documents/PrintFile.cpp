// A print's temporary file (see PrintFile.h): made beside the target by the
// program's one writer, checked whole once the print ends, then renamed
// over the target by that writer's ReplaceFileWith (which keeps what a
// write in place keeps) or removed.
#include "app/documents/PrintFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <QByteArray>
#include <QPrinter>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <system_error>

#include "app/documents/ScriptDocumentFile.h"
#include "base/AtomicFile.h"

namespace vornic::app {

namespace {

// Told when the file came out cut short and no write fails now to say why.
constexpr char kCutShort[] = "The file was cut short.";

// Whether the PDF at path is whole: it ends with its trailer ("%%EOF"), the
// last thing the printer writes. A file cut short by a failed write lacks it.
bool pdfWhole(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char tail[64];
    const off_t end = ::lseek(fd, 0, SEEK_END);
    const off_t from = end > static_cast<off_t>(sizeof tail) ? end - static_cast<off_t>(sizeof tail) : 0;
    const ssize_t n = end > 0 ? ::pread(fd, tail, static_cast<size_t>(end - from), from) : 0;
    ::close(fd);
    return n > 0 && QByteArray(tail, static_cast<qsizetype>(n)).trimmed().endsWith("%%EOF");
}

// Why the file at path came out cut short. The printer does not say: it
// writes on after a write has failed. So the write is tried again at the
// file's end, where a full disk, a size limit or a quota refuses it as it
// refused the printer's. 0 when the write goes through now.
int whyCutShort(const std::string& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd < 0) return errno;
    static const char kBlock[1 << 16] = {};
    int err = 0;
    // A page of room left may take part of a block: a few blocks find the end.
    for (int i = 0; i < 16 && err == 0; ++i) {
        if (::write(fd, kBlock, sizeof kBlock) < 0 && errno != EINTR) err = errno;
    }
    if (err == 0 && ::fsync(fd) != 0) err = errno;
    ::close(fd);
    return err;
}

QString textOf(int err) { return QString::fromLocal8Bit(std::strerror(err)); }

}  // namespace

PrintFile::PrintFile(QPrinter& printer) {
    if (printer.outputFormat() != QPrinter::PdfFormat || printer.outputFileName().isEmpty()) return;
    const std::string target = printer.outputFileName().toStdString();
    // A FIFO or a device (put there since the dialog looked) is never
    // handed to the printer, which would open it and wait on a FIFO until
    // a reader comes.
    const int refused = WriteRefusal(target);
    if (refused == kNotARegularFile) {
        throw std::runtime_error(WhyNoPlainFile(target));
    }
    if (refused != 0) return;
    try {
        temp_ = MakeTemporaryBeside(target);
    } catch (const std::system_error&) {
        return;  // a folder that takes no new file: the print goes in place
    }
    target_ = target;
    printer.setOutputFileName(QString::fromStdString(temp_));
}

PrintFile::~PrintFile() {
    if (!temp_.empty()) ::unlink(temp_.c_str());
}

std::optional<QString> PrintFile::putInPlace() {
    if (temp_.empty()) return std::nullopt;
    std::optional<QString> why;
    if (!pdfWhole(temp_)) {
        const int err = whyCutShort(temp_);
        why = err != 0 ? textOf(err) : QString(kCutShort);
    } else {
        try {
            ReplaceFileWith(target_, temp_);
            temp_.clear();
            const std::string folder = FollowLinks(target_);
            const size_t slash = folder.rfind('/');
            const int fd = ::open(slash == std::string::npos ? "." : folder.substr(0, slash + 1).c_str(),
                                  O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (fd >= 0) {
                SyncFolder(fd);
                ::close(fd);
            }
        } catch (const InPlaceFailure& e) {
            // A file written in place (a second link) whose old text could
            // not be put back, or could not be kept first: what it holds
            // now, and where its old text is.
            const size_t slash = target_.rfind('/');
            why = QString::fromStdString(
                WriteFailureText(slash == std::string::npos ? target_ : target_.substr(slash + 1), e));
        } catch (const std::system_error& e) {
            why = textOf(e.code().value());
        }
    }
    if (!temp_.empty()) {
        ::unlink(temp_.c_str());
        temp_.clear();
    }
    return why;
}

}  // namespace vornic::app
