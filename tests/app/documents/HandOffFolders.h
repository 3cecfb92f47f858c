// The places the hand-off tests give the socket and its lock: a variable of
// the environment set for a while (the folder is looked up when a launch
// starts), and a runtime folder of the test's own, for the user alone.
#pragma once

#include <sys/stat.h>

#include <QByteArray>
#include <QTemporaryDir>
#include <optional>
#include <utility>

namespace vornic::app::testing {

// The variable set to value (unset for none) until destruction.
class EnvironmentFor {
public:
    EnvironmentFor(const char* name, std::optional<QByteArray> value) : name_(name) {
        if (qEnvironmentVariableIsSet(name)) old_ = qgetenv(name);
        if (value) {
            qputenv(name, *value);
        } else {
            qunsetenv(name);
        }
    }
    ~EnvironmentFor() {
        if (old_) {
            qputenv(name_, *old_);
        } else {
            qunsetenv(name_);
        }
    }
    EnvironmentFor(const EnvironmentFor&) = delete;
    EnvironmentFor& operator=(const EnvironmentFor&) = delete;

private:
    const char* name_;
    std::optional<QByteArray> old_;
};

// $XDG_RUNTIME_DIR a new folder of the user's alone while this lives: the
// socket of a name is then its path() + "/" + name.
class OwnRuntimeFolder {
public:
    OwnRuntimeFolder() : runtime_("XDG_RUNTIME_DIR", folder_.path().toLocal8Bit()) {
        ::chmod(folder_.path().toLocal8Bit().constData(), 0700);
    }
    QString path() const { return folder_.path(); }

private:
    QTemporaryDir folder_;
    EnvironmentFor runtime_;
};

}  // namespace vornic::app::testing
