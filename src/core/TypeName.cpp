/*
 * Demangles a type's name and cuts its qualifiers, falling back to the raw name when demangling
 * fails.
 */
#include "core/TypeName.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>

namespace core {

std::string PlainTypeName(const std::type_info& info) {
    int status = 0;
    // The demangler allocates with malloc, so the buffer must go back through free, not delete.
    std::unique_ptr<char, decltype(&std::free)> demangled(
        abi::__cxa_demangle(info.name(), nullptr, nullptr, &status), &std::free);
    std::string full = status == 0 && demangled ? demangled.get() : info.name();
    // Cut after the last "::" at template depth 0.
    int depth = 0;
    std::size_t start = 0;
    // For "core::Box<ui::Row>" the start moves to 6 at the first "::"; the second lies at depth 1
    // and is ignored, leaving "Box<ui::Row>".
    for (std::size_t i = 0; i < full.size(); ++i) {
        const char ch = full[i];
        if (ch == '<') ++depth;
        else if (ch == '>') --depth;
        else if (ch == ':' && depth == 0 && i + 1 < full.size() && full[i + 1] == ':') start = i + 2;
    }
    return full.substr(start);
}

}  // namespace core
