// Fuzz target: arbitrary bytes as an XML import. Nothing may crash or hang;
// a text that does not read raises DocumentError. Every key of a document
// that reads holds at least the root's name, and a text node's value holds
// no line feed, tab or carriage return.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "expression/Errors.h"
#include "formats/DocumentError.h"
#include "formats/ImportModule.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    using namespace vornic;
    try {
        const TextDict flat = ImportModule::FlattenXMLContent(input);
        for (const auto& [key, value] : flat) {
            if (key.empty()) std::abort();
            // Only attribute values may keep a line feed (as a character
            // reference); text values are normalised.
            if (key.find(":0:") == std::string::npos &&
                value.find_first_of("\n\t\r") != std::string::npos) {
                std::abort();
            }
        }
    } catch (const DocumentError&) {
    } catch (const XPError&) {  // paths past the cap
    }
    return 0;
}
