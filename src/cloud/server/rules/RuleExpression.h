// One access-rule expression: its syntax tree, its parser and its value.
//
// Grammar (JavaScript-like, the subset the rules files use):
//   expr     := or
//   or       := and ("||" and)*
//   and      := equality ("&&" equality)*
//   equality := compare (("==" | "!=" | "===" | "!==") compare)*
//   compare  := sum (("<" | "<=" | ">" | ">=") sum)*
//   sum      := unary (("+" | "-") unary)*
//   unary    := ("!" | "-") unary | postfix
//   postfix  := primary ("." NAME ["(" [expr ("," expr)*] ")"])*
//   primary  := NUMBER | STRING | "true" | "false" | "null" | NAME | "(" expr ")"
// NAME is auth, data, newData (not in .read), root, now or a $variable of
// an enclosing rule. Strings use single or double quotes with backslash
// escapes. Methods: child(path), parent(), val(), exists(), hasChild(key),
// hasChildren(), isString(), isNumber(), isBoolean(); any other name after a
// dot without parentheses reads a field of auth (auth.uid, auth.token.admin).
//
// Evaluation follows the database's rules model: a rule grants only when
// its value is the boolean true; any error on the way (a field of null
// auth, comparing snapshots, a non-boolean operand of && or !) makes the
// whole rule false. == and === are the same strict comparison.
//
// Callers: RulesFile (parse), RuleSet (evaluate). A value type; thread-safe
// to evaluate concurrently.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "cloud/server/rules/TreeView.h"

namespace cloud::rules {

// What one evaluation sees.
struct RuleScope {
    const nlohmann::json* auth = nullptr;      // null json: not signed in
    const TreeView* stored = nullptr;          // data and root
    const TreeView* future = nullptr;          // newData (writes only)
    Path location;                             // where the rule sits
    const std::map<std::string, std::string>* variables = nullptr;  // "$uid" -> key
    std::int64_t nowMs = 0;
};

class RuleExpression {
public:
    struct ParseError {
        std::size_t offset = 0;   // byte offset in the expression text
        std::string message;
    };

    // `variables`: the $names in scope; `allowNewData`: false for .read.
    static std::optional<RuleExpression> parse(std::string_view text, const std::vector<std::string>& variables,
                                               bool allowNewData, ParseError& error);
    static RuleExpression constant(bool value);

    // True only when the expression evaluates to the boolean true.
    bool grants(const RuleScope& scope) const;
    // True when it may read data outside its own location and below: it
    // names `root` or calls parent().
    bool looksOutside() const;

    enum class Kind { Literal, Name, Field, Call, Not, Negate, Binary };
    struct Term {
        Kind kind = Kind::Literal;
        nlohmann::json literal;     // Literal
        std::string name;           // Name, Field, Call (method), Binary (operator)
        std::vector<Term> operands; // Field/Call: object first, then arguments
    };

private:
    explicit RuleExpression(Term root) : _root(std::move(root)) {}
    Term _root;
};

}  // namespace cloud::rules
