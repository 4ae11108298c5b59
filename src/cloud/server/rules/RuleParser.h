// Recursive-descent parser of one rule expression (grammar in
// RuleExpression.h). Stops at the first error with its byte offset and a
// message that names what was expected or what is not allowed. Nesting is
// and length are limited (kMaxDepth, kMaxBytes), so no expression can
// exhaust the stack when parsed or evaluated.
//
// Callers: RuleExpression::parse only.
#pragma once

#include "cloud/server/rules/RuleExpression.h"

namespace cloud::rules {

class RuleParser {
public:
    static constexpr int kMaxDepth = 64;
    static constexpr std::size_t kMaxBytes = 4096;  // also bounds chains of . && || …
    using Term = RuleExpression::Term;

    RuleParser(std::string_view text, const std::vector<std::string>& variables, bool allowNewData);

    // The whole text as one expression, or nothing with error() set.
    std::optional<Term> parseAll();
    const RuleExpression::ParseError& error() const { return _error; }

private:
    enum class TokenKind { End, Number, String, Name, Operator };
    struct Token {
        TokenKind kind = TokenKind::End;
        std::string text;   // operator or name; the decoded value of a string
        double number = 0;
        std::size_t offset = 0;
    };

    bool next();
    bool lexString(char quote);
    bool lexNumber();
    bool fail(std::size_t offset, std::string message);
    bool isOperator(std::string_view op) const { return _token.kind == TokenKind::Operator && _token.text == op; }

    std::optional<Term> parseBinary(int level);
    std::optional<Term> parseUnary();
    std::optional<Term> parseUnaryTerm();
    std::optional<Term> parsePostfix();
    std::optional<Term> parsePrimary();
    std::optional<Term> parseMethod(Term object, std::string name, std::size_t offset);
    std::optional<Term> parseName();

    std::string_view _text;
    const std::vector<std::string>& _variables;
    bool _allowNewData;
    std::size_t _pos = 0;
    Token _token;
    RuleExpression::ParseError _error;
    bool _failed = false;
    int _depth = 0;   // nesting of unary operators and parentheses
};

}  // namespace cloud::rules
