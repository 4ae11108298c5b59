// Rules file reading with line and column positions (see RulesFile.h).
//
// nlohmann's SAX parser gives the document's structure in order but no
// positions; a scan of the raw text lists where every string token starts,
// and the SAX callbacks for keys and strings come in that same order, so
// each key and string gets its position.
#include "cloud/server/rules/RulesFile.h"

#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <vector>

namespace cloud::rules {
namespace {

using nlohmann::json;

// A JSON value reduced to what the rules need, with the positions of its strings. Members stay in
// file order and duplicate keys are kept, so that RuleBuilder can report them.
struct Item {
    enum class Kind { Object, Array, String, Boolean, Other };
    // Other stands for null, numbers and binary values, whose content is dropped because no rule
    // accepts them.
    Kind kind = Kind::Other;
    bool boolean = false;
    std::string text;
    std::size_t offset = 0;  // strings: offset of the opening quote
    struct Member {
        std::string key;
        std::size_t keyOffset = 0;
        // Null between the key callback and the value that follows it; addItem fills it in.
        std::unique_ptr<Item> value;
    };
    std::vector<Member> members;  // objects (with keys) and arrays (keys empty)
};

// Finds the opening quotes of keys and string values alike. For `{"rules": {".read": true}}` the
// result is 1 and 11. It does not check the syntax, which is left to the JSON parser.
std::vector<std::size_t> stringOffsets(std::string_view text) {
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '"') continue;
        offsets.push_back(i);
        for (++i; i < text.size() && text[i] != '"'; ++i) {
            // Steps over the escaped character, so the \" in "a\"b" does not end the string. When
            // the loop ends, i is on the closing quote, and the outer loop moves past it.
            if (text[i] == '\\') ++i;
        }
    }
    return offsets;
}

// Builds the Item tree from the parser's callbacks. _stack holds the open objects and arrays,
// innermost last, and a new value goes into the last one. A callback that returns false stops the
// parse.
class ItemBuilder : public nlohmann::json_sax<json> {
public:
    explicit ItemBuilder(std::vector<std::size_t> offsets) : _offsets(std::move(offsets)) {}

    std::unique_ptr<Item> root;
    std::size_t errorOffset = 0;
    std::string errorMessage;

    bool null() override { return add(Item::Kind::Other); }
    bool boolean(bool value) override {
        Item* item = addItem(Item::Kind::Boolean);
        item->boolean = value;
        return true;
    }
    bool number_integer(number_integer_t) override { return add(Item::Kind::Other); }
    bool number_unsigned(number_unsigned_t) override { return add(Item::Kind::Other); }
    bool number_float(number_float_t, const string_t&) override { return add(Item::Kind::Other); }
    bool string(string_t& value) override {
        Item* item = addItem(Item::Kind::String);
        item->text = value;
        // Keys and strings must take exactly one offset apiece, in callback order. One missed or
        // extra call would shift the position of every later string.
        item->offset = nextOffset();
        return true;
    }
    bool binary(binary_t&) override { return add(Item::Kind::Other); }
    bool start_object(std::size_t) override {
        if (tooDeep()) return false;
        _stack.push_back(addItem(Item::Kind::Object));
        return true;
    }
    bool key(string_t& value) override {
        // The value is not known yet; the next value callback puts it into this last member.
        _stack.back()->members.push_back({value, nextOffset(), nullptr});
        return true;
    }
    bool end_object() override {
        _stack.pop_back();
        return true;
    }
    bool start_array(std::size_t) override {
        if (tooDeep()) return false;
        _stack.push_back(addItem(Item::Kind::Array));
        return true;
    }
    bool end_array() override {
        _stack.pop_back();
        return true;
    }
    bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception& ex) override {
        // The position counts the bytes read so far, so the last one read is at position - 1.
        errorOffset = position > 0 ? position - 1 : 0;
        std::string what = ex.what();
        // The library's text starts with its own error id, line and column. What follows the first
        // ": " after "column" is kept, since at() adds the position itself. Without that pattern
        // the whole text is used.
        const auto colon = what.find(": ", what.find("column"));
        errorMessage = "JSON syntax error: " + (colon == std::string::npos ? what : what.substr(colon + 2));
        return false;
    }

private:
    // Rules never nest deeper than the tree; deeper JSON is refused while
    // parsing, before it costs stack.
    bool tooDeep() {
        if (_stack.size() < 64) return false;
        // The callback gets no position, so the error points at the next string not yet taken, or
        // at the start of the file when none is left.
        errorOffset = _next < _offsets.size() ? _offsets[_next] : 0;
        errorMessage = "JSON nested too deeply";
        return true;
    }

    bool add(Item::Kind kind) {
        addItem(kind);
        return true;
    }
    // Creates an item and hangs it where it belongs: as the root when nothing is open, as a new
    // member of an open array, or as the value of the last key of an open object.
    Item* addItem(Item::Kind kind) {
        auto item = std::make_unique<Item>();
        item->kind = kind;
        // Stays valid after the move below: the item lives on the heap, and growth of a members
        // vector moves only the owning pointer.
        Item* raw = item.get();
        if (_stack.empty()) {
            root = std::move(item);
        } else if (_stack.back()->kind == Item::Kind::Array) {
            _stack.back()->members.push_back({{}, 0, std::move(item)});
        } else {
            _stack.back()->members.back().value = std::move(item);
        }
        return raw;
    }
    std::size_t nextOffset() { return _next < _offsets.size() ? _offsets[_next++] : 0; }

    std::vector<std::size_t> _offsets;
    std::size_t _next = 0;
    std::vector<Item*> _stack;
};

// Reads a rules tree out of the items, stopping at the first error.
class RuleBuilder {
public:
    RuleBuilder(std::string_view text, const std::string& name) : _text(text), _name(name) {}

    std::unique_ptr<RuleNode> build(const Item& root, std::string& error) {
        auto node = buildRoot(root);
        if (!node) error = _error;
        return node;
    }

    std::string at(std::size_t offset, const std::string& message) const {
        std::size_t line = 1;
        std::size_t column = 1;
        for (std::size_t i = 0; i < offset && i < _text.size(); ++i) {
            if (_text[i] == '\n') {
                ++line;
                column = 1;
            } else {
                ++column;
            }
        }
        return _name + ":" + std::to_string(line) + ":" + std::to_string(column) + ": " + message;
    }

private:
    // Returns a null pointer so that functions building a node can return the failure directly.
    // Those returning bool add `, false` or return it separately.
    std::nullptr_t fail(std::size_t offset, const std::string& message) {
        _error = at(offset, message);
        return nullptr;
    }

    // The raw offset of decoded byte `index` of the string whose quote is at
    // `quote` (escapes take more raw bytes than they decode to).
    std::size_t rawOffset(std::size_t quote, std::size_t index) const {
        // Starts behind the quote and walks both counts together. For the raw string "a\nb",
        // decoded byte 2 is the b: one raw byte for a and two for \n put it at quote + 4.
        std::size_t raw = quote + 1;
        std::size_t decoded = 0;
        while (decoded < index && raw < _text.size() && _text[raw] != '"') {
            if (_text[raw] == '\\' && raw + 1 < _text.size() && _text[raw + 1] == 'u') {
                const unsigned code = static_cast<unsigned>(std::strtoul(std::string(_text.substr(raw + 2, 4)).c_str(),
                                                                         nullptr, 16));
                decoded += code < 0x80 ? 1 : code < 0x800 ? 2 : 3;
                raw += 6;
            } else {
                raw += _text[raw] == '\\' ? 2 : 1;
                ++decoded;
            }
        }
        return raw;
    }

    // Accepts an object whose one key is "rules" and which holds an object. Errors without a key
    // to blame, such as a missing "rules", are reported at the start of the file.
    std::unique_ptr<RuleNode> buildRoot(const Item& root) {
        if (root.kind != Item::Kind::Object) return fail(0, "a rules file is a JSON object {\"rules\": {...}}");
        const Item::Member* rules = nullptr;
        for (const auto& member : root.members) {
            if (member.key != "rules") return fail(member.keyOffset, "unknown key \"" + member.key + "\" (only \"rules\")");
            if (rules) return fail(member.keyOffset, "duplicate key \"rules\"");
            rules = &member;
        }
        if (!rules) return fail(0, "missing \"rules\"");
        if (rules->value->kind != Item::Kind::Object) return fail(rules->keyOffset, "\"rules\" must be an object");
        std::vector<std::string> variables;
        return buildNode(*rules->value, variables);
    }

    // Builds the rules of one location and, through addMember, those below it. `variables` holds
    // the $names bound above; `keyOffset` is where a depth error is reported, namely at the key
    // that leads here.
    std::unique_ptr<RuleNode> buildNode(const Item& item, std::vector<std::string>& variables,
                                        std::size_t keyOffset = 0, std::size_t depth = 0) {
        if (depth > TreeLimits{}.maxDepth) return fail(keyOffset, "rules nested deeper than the tree can be");
        auto node = std::make_unique<RuleNode>();
        std::set<std::string> seen;
        for (const auto& member : item.members) {
            // Checked for rule names as well as child keys; otherwise a second ".read" would
            // silently replace the first.
            if (!seen.insert(member.key).second) return fail(member.keyOffset, "duplicate key \"" + member.key + "\"");
            if (!addMember(*node, member, variables, depth)) return nullptr;
        }
        return node;
    }

    // Sorts a member by its key: a rule, an ignored index, a wildcard or a named child. The order
    // matters, since a misspelt rule such as ".reed": true should be reported as an unknown rule
    // and not as a child that is not an object.
    bool addMember(RuleNode& node, const Item::Member& member, std::vector<std::string>& variables,
                   std::size_t depth) {
        const std::string& key = member.key;
        // The flag refuses newData, which a read does not have.
        if (key == ".read") return addRule(node.read, member, variables, false);
        if (key == ".write") return addRule(node.write, member, variables, true);
        if (key == ".validate") return addRule(node.validate, member, variables, true);
        // Accepted with any value and not stored, so files that declare indexes still load.
        if (key == ".indexOn") return true;
        if (!key.empty() && key.front() == '.') {
            fail(member.keyOffset, "unknown rule \"" + key + "\" (.read, .write, .validate or .indexOn)");
            return false;
        }
        if (member.value->kind != Item::Kind::Object) {
            fail(member.keyOffset, "the rules for \"" + key + "\" must be an object");
            return false;
        }
        if (!key.empty() && key.front() == '$') return addWildcard(node, member, variables, depth);
        // An empty answer means the key is usable. A key the data tree cannot hold would give a
        // rule that never matches, so it is refused here.
        if (const std::string why = Path::keyError(key, TreeLimits{}); !why.empty()) {
            fail(member.keyOffset, "bad key \"" + key + "\": " + why);
            return false;
        }
        auto child = buildNode(*member.value, variables, member.keyOffset, depth + 1);
        if (!child) return false;
        node.children[key] = std::move(child);
        return true;
    }

    bool addWildcard(RuleNode& node, const Item::Member& member, std::vector<std::string>& variables,
                     std::size_t depth) {
        const std::string& key = member.key;
        // A lone "$" has no name to bind and is refused.
        bool plain = key.size() > 1;
        for (std::size_t i = 1; i < key.size(); ++i) {
            const char c = key[i];
            plain = plain && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_');
        }
        if (!plain) return fail(member.keyOffset, "bad variable \"" + key + "\" (letters, digits and _ after $)"), false;
        if (node.wildcard) {
            return fail(member.keyOffset, "second wildcard \"" + key + "\" beside \"" + node.wildcardName + "\""), false;
        }
        // Evaluation keeps one map from name to key, so a second $id below $id would overwrite the
        // outer key. Siblings in separate branches may reuse a name.
        for (const auto& bound : variables) {
            if (bound == key) return fail(member.keyOffset, "\"" + key + "\" is already bound above"), false;
        }
        // In scope for this wildcard's own rules and those below it. The pop comes before the
        // failure test, so the list is restored either way.
        variables.push_back(key);
        auto child = buildNode(*member.value, variables, member.keyOffset, depth + 1);
        variables.pop_back();
        if (!child) return false;
        node.wildcardName = key;
        node.wildcard = std::move(child);
        return true;
    }

    // Fills `slot` from true, false or an expression string; on failure it records the error and
    // returns false, which ends the build.
    bool addRule(std::optional<RuleExpression>& slot, const Item::Member& member,
                 const std::vector<std::string>& variables, bool allowNewData) {
        const Item& value = *member.value;
        if (value.kind == Item::Kind::Boolean) {
            slot = RuleExpression::constant(value.boolean);
            return true;
        }
        if (value.kind != Item::Kind::String) {
            fail(member.keyOffset, member.key + " must be true, false or an expression string");
            return false;
        }
        RuleExpression::ParseError parseError;
        slot = RuleExpression::parse(value.text, variables, allowNewData, parseError);
        if (!slot) {
            // The parser counts bytes in the decoded text, so the offset is mapped back to the raw
            // file. An error at offset 0 lands on the first byte after the quote.
            fail(rawOffset(value.offset, parseError.offset), "in " + member.key + ": " + parseError.message);
            return false;
        }
        return true;
    }

    std::string_view _text;
    // A reference to the caller's string; like the text, it must outlive the builder.
    const std::string& _name;
    std::string _error;
};

}  // namespace

// Lists the string offsets, runs the JSON parser into an Item tree, then builds the rules from it.
// The RuleBuilder is made before parsing because its at() also formats the JSON errors.
std::unique_ptr<RuleNode> RulesFile::parse(std::string_view text, const std::string& name, std::string& error) {
    ItemBuilder items(stringOffsets(text));
    RuleBuilder rules(text, name);
    const bool parsed = json::sax_parse(text, &items);
    if (!parsed || !items.root) {
        error = rules.at(items.errorOffset, items.errorMessage.empty() ? "JSON syntax error" : items.errorMessage);
        return nullptr;
    }
    return rules.build(*items.root, error);
}

std::unique_ptr<RuleNode> RulesFile::load(const std::string& file, std::string& error) {
    // Binary mode keeps the bytes as they are in the file, so that offsets and columns match it.
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        error = "cannot read rules file " + file;
        return nullptr;
    }
    std::ostringstream text;
    text << in.rdbuf();
    // The temporary string lives until parse returns, which covers the views taken of it there.
    // The file name becomes the prefix of error messages.
    return parse(text.str(), file, error);
}

}  // namespace cloud::rules
