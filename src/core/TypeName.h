// TypeName<T>(): the plain class name of T ("GameController"), without
// namespaces or enclosing classes, for names shown to people and in logs.
//
// A type may choose its own by declaring `static std::string_view TypeName()`;
// otherwise the compiler's type name is demangled and cut after the last
// "::" that lies outside template arguments.
#pragma once

#include <string>
#include <string_view>
#include <typeinfo>

namespace core {

// The demangled name of `info`, with namespaces and enclosing classes cut.
std::string PlainTypeName(const std::type_info& info);

template <class T>
concept HasOwnTypeName = requires {
    { T::TypeName() } -> std::convertible_to<std::string_view>;
};

template <class T>
std::string TypeName() {
    if constexpr (HasOwnTypeName<T>)
        return std::string(T::TypeName());
    else
        return PlainTypeName(typeid(T));
}

}  // namespace core
