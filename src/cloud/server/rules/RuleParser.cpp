// Lexer and parser of rule expressions (see RuleParser.h).
#include "cloud/server/rules/RuleParser.h"

#include <algorithm>
#include <array>
#include <charconv>

namespace cloud::rules {
namespace {

using Kind = RuleExpression::Kind;

// Binary operators by precedence level, loosest first.
const std::array<std::vector<std::string_view>, 5> kLevels = {{
    {"||"},
    {"&&"},
    {"==", "!=", "===", "!=="},
    {"<", "<=", ">", ">="},
    {"+", "-"},
}};

// Signature of a method expressions may call. The parser checks names and argument counts against
// the table below, so a misspelt or miscalled method is reported when the rule is parsed, not when
// it is evaluated.
struct Method {
    std::string_view name;
    // Arguments inside the parentheses; the object before the dot is not counted, although it is
    // stored as the first operand of the call.
    int arguments;
};

constexpr Method kMethods[] = {
    {"child", 1},  {"parent", 0},   {"val", 0},      {"exists", 0},    {"hasChild", 1},
    {"hasChildren", 0}, {"isString", 0}, {"isNumber", 0}, {"isBoolean", 0},
};

// '$' counts as a letter, so $uid is read as one name. Digits are refused here and allowed by
// isNameChar, which keeps numbers and names apart by their first character.
bool isNameStart(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '$'; }
bool isNameChar(char c) { return isNameStart(c) || (c >= '0' && c <= '9'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

// Keeps a view of the text and a reference to the variables, without copying either, so both must
// outlive the parser.
RuleParser::RuleParser(std::string_view text, const std::vector<std::string>& variables, bool allowNewData)
    : _text(text), _variables(variables), _allowNewData(allowNewData) {}

// Records the error unless one is already set, so the first message survives while the failure
// passes up through the callers. The result is false in both cases, which lets the lexer functions
// write `return fail(...)`.
bool RuleParser::fail(std::size_t offset, std::string message) {
    if (!_failed) {
        _failed = true;
        _error = {offset, std::move(message)};
    }
    return false;
}

// [lexer]

bool RuleParser::next() {
    while (_pos < _text.size() && (_text[_pos] == ' ' || _text[_pos] == '\t' || _text[_pos] == '\n' ||
                                   _text[_pos] == '\r')) {
        ++_pos;
    }
    _token = Token{};
    _token.offset = _pos;
    // The end of the text is a successful read: the fresh token keeps the kind End, and its offset
    // is the length of the text.
    if (_pos >= _text.size()) return true;
    const char c = _text[_pos];
    if (c == '\'' || c == '"') return lexString(c);
    if (isDigit(c)) return lexNumber();
    if (isNameStart(c)) {
        const std::size_t start = _pos;
        while (_pos < _text.size() && isNameChar(_text[_pos])) ++_pos;
        _token.kind = TokenKind::Name;
        _token.text = std::string(_text.substr(start, _pos - start));
        return true;
    }
    // The first match wins, so longer operators must stand before their own prefixes. With "=="
    // ahead of "===", the text `a === b` would give "==" followed by a stray '='.
    for (const std::string_view op : {"===", "!==", "==", "!=", "<=", ">=", "&&", "||", "<", ">", "!", "+", "-",
                                      "(", ")", ".", ","}) {
        if (_text.substr(_pos, op.size()) == op) {
            _token.kind = TokenKind::Operator;
            _token.text = std::string(op);
            _pos += op.size();
            return true;
        }
    }
    // Reached by '=' only when no second '=' follows, since "==" and "===" were tried above.
    if (c == '=') return fail(_pos, "single '=' is not an operator (use ==)");
    return fail(_pos, std::string("unexpected character '") + c + "'");
}

// Decodes the string as it goes, so the token text holds the value without quotes or backslashes.
// The other kind of quote needs no escape inside: "it's" is read whole.
bool RuleParser::lexString(char quote) {
    const std::size_t start = _pos++;
    std::string value;
    while (_pos < _text.size() && _text[_pos] != quote) {
        char c = _text[_pos++];
        if (c == '\\') {
            // A backslash as the last byte leaves the loop with _pos at the end, so it is reported
            // below as an unclosed string.
            if (_pos >= _text.size()) break;
            const char e = _text[_pos++];
            switch (e) {
                case 'n': c = '\n'; break;
                case 't': c = '\t'; break;
                case '\\': case '\'': case '"': case '/': c = e; break;
                // _pos is already past the backslash and the letter, so going back two points the
                // error at the backslash.
                default: return fail(_pos - 2, std::string("unknown escape '\\") + e + "' in string");
            }
        }
        value += c;
    }
    // Reported at the opening quote, because the end of the text says nothing about where the
    // string began.
    if (_pos >= _text.size()) return fail(start, "string is not closed");
    ++_pos;
    _token.kind = TokenKind::String;
    _token.text = std::move(value);
    return true;
}

bool RuleParser::lexNumber() {
    const std::size_t start = _pos;
    while (_pos < _text.size() && isDigit(_text[_pos])) ++_pos;
    // The dot belongs to the number only when a digit follows. `1.5` is one token, while in
    // `1.val()` the dot stays behind as an operator for parsePostfix.
    if (_pos < _text.size() && _text[_pos] == '.' && _pos + 1 < _text.size() && isDigit(_text[_pos + 1])) {
        ++_pos;
        while (_pos < _text.size() && isDigit(_text[_pos])) ++_pos;
    }
    // Without this check `12ab` would split into a number and a name. It also refuses exponents:
    // `1e5` fails at the 'e'.
    if (_pos < _text.size() && isNameStart(_text[_pos])) return fail(_pos, "letter after a number");
    double value = 0;
    const auto res = std::from_chars(_text.data() + start, _text.data() + _pos, value);
    if (res.ec != std::errc()) return fail(start, "number out of range");
    _token.kind = TokenKind::Number;
    _token.number = value;
    return true;
}

// [parser]

std::optional<RuleParser::Term> RuleParser::parseAll() {
    if (_text.size() > kMaxBytes) {
        fail(kMaxBytes, "expression longer than " + std::to_string(kMaxBytes) + " bytes");
        return std::nullopt;
    }
    if (!next()) return std::nullopt;
    if (_token.kind == TokenKind::End) {
        fail(0, "empty expression");
        return std::nullopt;
    }
    auto term = parseBinary(0);
    if (!term) return std::nullopt;
    if (_token.kind != TokenKind::End) {
        fail(_token.offset, "unexpected '" + _token.text + "' after the expression");
        return std::nullopt;
    }
    return term;
}

// Parses one precedence level and reaches tighter operators by recursing to level + 1; past the
// last level come the unary terms. In `a || b && c`, level 0 reads a, and its right side at level
// 1 takes all of `b && c`.
std::optional<RuleParser::Term> RuleParser::parseBinary(int level) {
    if (level == static_cast<int>(kLevels.size())) return parseUnary();
    auto left = parseBinary(level + 1);
    while (left && _token.kind == TokenKind::Operator) {
        const auto& ops = kLevels[static_cast<std::size_t>(level)];
        if (std::find(ops.begin(), ops.end(), _token.text) == ops.end()) break;
        Term binary{Kind::Binary, nullptr, _token.text, {}};
        if (!next()) return std::nullopt;
        auto right = parseBinary(level + 1);
        if (!right) return std::nullopt;
        binary.operands.push_back(std::move(*left));
        binary.operands.push_back(std::move(*right));
        // The tree built so far becomes the left operand of the next operator, which makes
        // operators of one level group from the left: `5 - 2 - 1` is (5 - 2) - 1, which gives 2,
        // not 4.
        left = std::move(binary);
    }
    return left;
}

std::optional<RuleParser::Term> RuleParser::parseUnary() {
    // Parentheses, method arguments and repeated `!` or `-` all come back through this function,
    // so counting here bounds the recursion of the whole parser. The count drops again on return,
    // so it measures nesting and not the number of terms.
    if (++_depth > kMaxDepth) {
        fail(_token.offset, "expression nested too deeply");
        return std::nullopt;
    }
    auto term = parseUnaryTerm();
    --_depth;
    return term;
}

std::optional<RuleParser::Term> RuleParser::parseUnaryTerm() {
    if (isOperator("!") || isOperator("-")) {
        const Kind kind = isOperator("!") ? Kind::Not : Kind::Negate;
        if (!next()) return std::nullopt;
        // Recurses so that `!!a` works. The operand includes its dots, so `!data.exists()` negates
        // the result of the call, and the binary operators stay outside: `-a + b` is (-a) + b.
        auto operand = parseUnary();
        if (!operand) return std::nullopt;
        Term term{kind, nullptr, {}, {}};
        term.operands.push_back(std::move(*operand));
        return term;
    }
    return parsePostfix();
}

// Wraps the term once per dot, so the last name ends up outermost: `data.child('a').val()` becomes
// a val call on a child call on data.
std::optional<RuleParser::Term> RuleParser::parsePostfix() {
    auto term = parsePrimary();
    while (term && isOperator(".")) {
        if (!next()) return std::nullopt;
        if (_token.kind != TokenKind::Name) {
            fail(_token.offset, "expected a name after '.'");
            return std::nullopt;
        }
        // Copied before next() replaces the token. The token after the name decides between a
        // method call and a field.
        std::string name = _token.text;
        const std::size_t offset = _token.offset;
        if (!next()) return std::nullopt;
        if (isOperator("(")) {
            term = parseMethod(std::move(*term), std::move(name), offset);
        } else {
            Term field{Kind::Field, nullptr, std::move(name), {}};
            field.operands.push_back(std::move(*term));
            term = std::move(field);
        }
    }
    return term;
}

std::optional<RuleParser::Term> RuleParser::parseMethod(Term object, std::string name, std::size_t offset) {
    const Method* method = nullptr;
    for (const auto& m : kMethods) {
        if (m.name == name) method = &m;
    }
    if (!method) {
        fail(offset, "unknown method '" + name + "()'");
        return std::nullopt;
    }
    // Takes over `name`, so the messages further down use call.name.
    Term call{Kind::Call, nullptr, std::move(name), {}};
    call.operands.push_back(std::move(object));
    if (!next()) return std::nullopt;
    while (!isOperator(")")) {
        // One operand is the object alone, so a comma is demanded only from the second argument
        // on. After a comma an argument must follow: `child('a',)` fails at the ')'.
        if (call.operands.size() > 1) {
            if (!isOperator(",")) {
                fail(_token.offset, "expected ',' or ')' in the arguments");
                return std::nullopt;
            }
            if (!next()) return std::nullopt;
        }
        auto argument = parseBinary(0);
        if (!argument) return std::nullopt;
        call.operands.push_back(std::move(*argument));
    }
    // The object is operand 0 and is taken off. `data.child()` has one operand, so 0 are given
    // where child takes 1.
    const int given = static_cast<int>(call.operands.size()) - 1;
    if (given != method->arguments) {
        fail(offset, call.name + "() takes " + std::to_string(method->arguments) + " argument" +
                         (method->arguments == 1 ? "" : "s") + ", got " + std::to_string(given));
        return std::nullopt;
    }
    if (!next()) return std::nullopt;
    return call;
}

// Literals leave the switch to step past their token at the end. Names and parentheses return from
// inside it, having moved on themselves.
std::optional<RuleParser::Term> RuleParser::parsePrimary() {
    Term term;
    switch (_token.kind) {
        case TokenKind::End: fail(_token.offset, "expression ends too early"); return std::nullopt;
        case TokenKind::Number: term = {Kind::Literal, _token.number, {}, {}}; break;
        case TokenKind::String: term = {Kind::Literal, _token.text, {}, {}}; break;
        case TokenKind::Name: return parseName();
        case TokenKind::Operator:
            if (!isOperator("(")) {
                fail(_token.offset, "unexpected '" + _token.text + "'");
                return std::nullopt;
            } else {
                const std::size_t open = _token.offset;
                if (!next()) return std::nullopt;
                auto inner = parseBinary(0);
                if (!inner) return std::nullopt;
                if (!isOperator(")")) {
                    // When the text simply ends, the opening parenthesis is the useful place to
                    // point at: `(data` reports offset 0. Otherwise the error points at the token
                    // found instead of ')'.
                    fail(_token.kind == TokenKind::End ? open : _token.offset, "missing ')'");
                    return std::nullopt;
                }
                if (!next()) return std::nullopt;
                return inner;
            }
    }
    if (!next()) return std::nullopt;
    return term;
}

// Resolves a name while parsing, so an unknown name, or a $variable that no enclosing rule binds,
// fails when the rules are loaded and not during a check.
std::optional<RuleParser::Term> RuleParser::parseName() {
    const std::string name = _token.text;
    const std::size_t offset = _token.offset;
    Term term{Kind::Name, nullptr, name, {}};
    if (name == "true" || name == "false") {
        term = {Kind::Literal, name == "true", {}, {}};
    } else if (name == "null") {
        term = {Kind::Literal, nullptr, {}, {}};
    } else if (name == "newData" && !_allowNewData) {
        fail(offset, "newData is only available in .write and .validate");
        return std::nullopt;
    } else if (name.front() == '$') {
        if (std::find(_variables.begin(), _variables.end(), name) == _variables.end()) {
            fail(offset, "unknown variable '" + name + "' (no enclosing " + name + " rule)");
            return std::nullopt;
        }
    } else if (name != "auth" && name != "data" && name != "newData" && name != "root" && name != "now") {
        fail(offset, "unknown name '" + name + "'");
        return std::nullopt;
    }
    if (!next()) return std::nullopt;
    return term;
}

}  // namespace cloud::rules
