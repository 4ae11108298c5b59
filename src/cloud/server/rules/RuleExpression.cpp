// Parsing entry point and evaluation of rule expressions
// (see RuleExpression.h).
#include "cloud/server/rules/RuleExpression.h"

#include "cloud/server/rules/RuleParser.h"

namespace cloud::rules {
namespace {

using nlohmann::json;
using Term = RuleExpression::Term;

// A value during evaluation: a JSON scalar or object (auth and its fields),
// or a snapshot of a tree location.
struct Value {
    json scalar;                      // null, boolean, number, string, object
    const TreeView* view = nullptr;   // set for snapshots
    Path path;

    // The view alone decides which kind a value is. A snapshot's `scalar` is null, so code that
    // reads `scalar` must test this first, or a snapshot would pass for the value null.
    bool isSnapshot() const { return view != nullptr; }
};

using Result = std::optional<Value>;  // nothing: an evaluation error

Value scalar(json value) { return Value{std::move(value), nullptr, {}}; }

// Expects a leaf: whatever is neither boolean nor number is read as a string. call() tests
// isLeaf() before coming here.
json leafValue(const Node& node) {
    if (node.isBoolean()) return node.asBoolean();
    if (node.isNumber()) return node.asNumber();
    return node.asString();
}

// Walks the term tree recursively against one scope. An evaluation error is an empty result that
// each operator passes upwards, until grants() turns it into a refusal. It keeps a reference to
// the scope, so it must not outlive it.
class Evaluator {
public:
    explicit Evaluator(const RuleScope& scope) : _scope(scope) {}

    Result eval(const Term& term) const {
        switch (term.kind) {
            case RuleExpression::Kind::Literal: return scalar(term.literal);
            case RuleExpression::Kind::Name: return name(term.name);
            case RuleExpression::Kind::Field: return field(term);
            case RuleExpression::Kind::Call: return call(term);
            case RuleExpression::Kind::Not: {
                const Result v = eval(term.operands[0]);
                // There is no truthiness: negating null, a number or a string is an error, not
                // true or false.
                if (!v || !v->scalar.is_boolean() || v->isSnapshot()) return std::nullopt;
                return scalar(!v->scalar.get<bool>());
            }
            case RuleExpression::Kind::Negate: {
                const Result v = eval(term.operands[0]);
                if (!v || !v->scalar.is_number() || v->isSnapshot()) return std::nullopt;
                // The result is a double even for whole numbers. JSON comparison is by numeric
                // value, so -5.0 still equals -5.
                return scalar(-v->scalar.get<double>());
            }
            case RuleExpression::Kind::Binary: return binary(term);
        }
        return std::nullopt;
    }

private:
    // The built-in names are tested before the variables, so a variable called "auth" or "data"
    // can never replace them.
    Result name(const std::string& name) const {
        // Without a signed-in user this is null, not an error, so a rule can test auth == null.
        if (name == "auth") return scalar(_scope.auth ? *_scope.auth : json());
        if (name == "now") return scalar(_scope.nowMs);
        if (name == "root") return Value{json(), _scope.stored, Path()};
        if (name == "data") return Value{json(), _scope.stored, _scope.location};
        if (name == "newData") {
            // Without a future state, newData is an error, so a rule that depends on it refuses.
            if (!_scope.future) return std::nullopt;
            return Value{json(), _scope.future, _scope.location};
        }
        if (_scope.variables) {
            const auto it = _scope.variables->find(name);
            if (it != _scope.variables->end()) return scalar(it->second);
        }
        return std::nullopt;
    }

    Result field(const Term& term) const {
        const Result object = eval(term.operands[0]);
        if (!object || object->isSnapshot() || !object->scalar.is_object()) return std::nullopt;
        const auto it = object->scalar.find(term.name);
        // A missing field reads as null, while a field of something that is not an object is an
        // error. So auth.x == null holds for a signed-in user without x, but for a signed-out user
        // the same rule fails, since auth itself is null.
        return scalar(it == object->scalar.end() ? json() : *it);
    }

    Result call(const Term& term) const {
        const Result object = eval(term.operands[0]);
        if (!object || !object->isSnapshot()) return std::nullopt;
        const std::string& method = term.name;
        // Null when nothing is stored at the location. That is a normal case, so each method below
        // handles it: exists() gives false, for example, and val() gives null.
        const Node* node = object->view->find(object->path);
        if (method == "child" || method == "hasChild") {
            const Result argument = eval(term.operands[1]);
            if (!argument || argument->isSnapshot() || !argument->scalar.is_string()) return std::nullopt;
            const auto relative = Path::parse(argument->scalar.get_ref<const std::string&>(), TreeLimits{});
            // A path that does not parse or that names the root is an error, so child() and
            // hasChild() always lead below the current location.
            if (!relative || relative->isRoot()) return std::nullopt;
            const Path target = object->path.child(*relative);
            if (method == "child") return Value{json(), object->view, target};
            return scalar(object->view->find(target) != nullptr);
        }
        if (method == "parent") {
            // The root has no parent, so a rule that climbs too far fails instead of staying at
            // the root.
            if (object->path.isRoot()) return std::nullopt;
            return Value{json(), object->view, object->path.parent()};
        }
        if (method == "val") {
            if (!node) return scalar(json());
            if (!node->isLeaf()) return std::nullopt;  // objects are not compared here
            return scalar(leafValue(*node));
        }
        if (method == "exists") return scalar(node != nullptr);
        if (method == "hasChildren") return scalar(node != nullptr && node->isObject());
        if (method == "isString") return scalar(node != nullptr && node->isString());
        if (method == "isNumber") return scalar(node != nullptr && node->isNumber());
        if (method == "isBoolean") return scalar(node != nullptr && node->isBoolean());
        return std::nullopt;
    }

    // Both sides are evaluated before the operator is applied, except for && and ||, which
    // logical() handles because their right side may have to be skipped. A snapshot on either side
    // is an error; a rule has to call val() first.
    Result binary(const Term& term) const {
        const std::string& op = term.name;
        if (op == "&&" || op == "||") return logical(term, op == "&&");
        const Result left = eval(term.operands[0]);
        if (!left || left->isSnapshot()) return std::nullopt;
        const Result right = eval(term.operands[1]);
        if (!right || right->isSnapshot()) return std::nullopt;
        const json& a = left->scalar;
        const json& b = right->scalar;
        // auth is the only object here; it compares equal to nothing but itself.
        if (op == "==" || op == "===") return scalar(a == b);
        // Equality does not convert types, so "1" and 1 are unequal, and the two-sign and
        // three-sign forms behave the same.
        if (op == "!=" || op == "!==") return scalar(a != b);
        if (a.is_object() || b.is_object()) return std::nullopt;
        const bool numbers = a.is_number() && b.is_number();
        const bool strings = a.is_string() && b.is_string();
        if (op == "+") {
            // Numbers are added as doubles, so whole numbers above 2^53 can lose precision. A
            // number and a string are not joined: 1 + "a" is an error.
            if (numbers) return scalar(a.get<double>() + b.get<double>());
            if (strings) return scalar(a.get<std::string>() + b.get<std::string>());
            return std::nullopt;
        }
        if (op == "-") {
            if (!numbers) return std::nullopt;
            return scalar(a.get<double>() - b.get<double>());
        }
        // Needed before the ordering below, because the JSON library also orders values of
        // different types, by type, and null < 1 would be true. Two strings compare byte by byte,
        // so "10" < "9" holds.
        if (!numbers && !strings) return std::nullopt;
        if (op == "<") return scalar(a < b);
        if (op == "<=") return scalar(a <= b);
        if (op == ">") return scalar(a > b);
        if (op == ">=") return scalar(a >= b);
        return std::nullopt;
    }

    Result logical(const Term& term, bool isAnd) const {
        const Result left = eval(term.operands[0]);
        if (!left || left->isSnapshot() || !left->scalar.is_boolean()) return std::nullopt;
        // Stops when the left side settles the result: for && a left false differs from true and
        // is returned, for || a left true differs from false and is returned. An error on the
        // right is then never seen, so auth == null || auth.uid == 'a' works when signed out. An
        // error on the left always fails the whole term.
        if (left->scalar.get<bool>() != isAnd) return left;  // false && …, true || …
        const Result right = eval(term.operands[1]);
        if (!right || right->isSnapshot() || !right->scalar.is_boolean()) return std::nullopt;
        return right;
    }

    const RuleScope& _scope;
};

}  // namespace

// `error` is written only on failure; on success it keeps whatever the caller had in it.
std::optional<RuleExpression> RuleExpression::parse(std::string_view text, const std::vector<std::string>& variables,
                                                    bool allowNewData, ParseError& error) {
    RuleParser parser(text, variables, allowNewData);
    auto term = parser.parseAll();
    if (!term) {
        error = parser.error();
        return std::nullopt;
    }
    return RuleExpression(std::move(*term));
}

RuleExpression RuleExpression::constant(bool value) { return RuleExpression(Term{Kind::Literal, value, {}, {}}); }

namespace {

// Looks at the form of the rule, not its evaluation: one use of root or parent() anywhere is
// enough, even in a branch that would be skipped. The text "root" inside a string literal does not
// count, since that is a Literal term.
bool termLooksOutside(const RuleExpression::Term& term) {
    if (term.kind == RuleExpression::Kind::Name && term.name == "root") return true;
    if (term.kind == RuleExpression::Kind::Call && term.name == "parent") return true;
    for (const auto& operand : term.operands) {
        if (termLooksOutside(operand)) return true;
    }
    return false;
}

}  // namespace

bool RuleExpression::looksOutside() const { return termLooksOutside(_root); }

// Only a plain boolean true grants. An evaluation error, null, a number, the string "true" and a
// snapshot all refuse, so a rule that goes wrong denies access.
bool RuleExpression::grants(const RuleScope& scope) const {
    const Result value = Evaluator(scope).eval(_root);
    return value && !value->isSnapshot() && value->scalar.is_boolean() && value->scalar.get<bool>();
}

}  // namespace cloud::rules
