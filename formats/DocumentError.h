// The failure of reading a JSON or XML document: text that is not a
// well-formed document, or a document of a shape its reader cannot take.
// The message is the reader's own description of the fault.
#pragma once

#include <string>

#include "base/Errors.h"

namespace vornic {

class DocumentError : public ScriptError {
public:
    explicit DocumentError(const std::string& message) : ScriptError(message, 0) {}
};

}  // namespace vornic
